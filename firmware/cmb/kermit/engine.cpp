// Sorts out damaged, repeated and unexpected packets before the state machines see any.
#include "cmb/kermit/engine.h"

#include "cmb/kermit/engine_steps.h"

namespace cmb::hostinfra {
namespace {

KermitResult transmit(KermitState& engine, cc::ByteView packet) {
    return engine.owner.onSendPacket(packet) ? KermitResult::Continue : KermitResult::Error;
}

cc::Bytes encode(const KermitState& engine, const KermitPacket& packet) {
    return packet.encode(engine.settings.checkType, engine.parameters.sendEnd);
}

// Goes to `transmit` directly, so `lastPacket` keeps the last real answer. The count stops at one
// above the limit: with a limit of 5 it stays at 6, however many NAKs follow.
KermitResult kermitSendNak(KermitState& engine) {
    engine.retries = std::min(engine.retries, engine.parameters.retryLimit) + 1;
    return transmit(engine, encode(engine, {PacketType::Nak, engine.sequence}));
}

// With a limit of 5 and a count of 0, six NAKs go out and the seventh call gives up.
KermitResult kermitRetryNak(KermitState& engine) {
    return engine.retries <= engine.parameters.retryLimit ? kermitSendNak(engine) : kermitSendError(engine, kOutOfSync);
}

// A sender repeats its packet without counting; a receiver's NAKs count towards the limit.
KermitResult askAgain(KermitState& engine) {
    return engine.isSending() ? kermitResend(engine) : kermitRetryNak(engine);
}

KermitPacket decode(KermitState& engine, cc::ByteView bytes) {
    const KermitPacket packet = KermitPacket::decode(bytes, engine.settings.checkType);
    // Parameters are exchanged before a check type is agreed, so these packets are read with Sum6,
    // or with CRC if the peer asks for it throughout. That answer is kept in the settings, which
    // `kermitInitialise` leaves alone.
    const bool negotiates = packet.type == PacketType::SendInit || engine.state == KermitPhase::TX_INIT;
    if (negotiates && !engine.settings.forceCrc) {
        const KermitPacket withCrc = KermitPacket::decode(bytes, CheckType::Crc16);
        engine.settings.forceCrc = asksForCrcThroughout(withCrc.data);
        return engine.settings.forceCrc ? withCrc : KermitPacket::decode(bytes, CheckType::Sum6);
    }
    // A peer that fails may not know our check type yet.
    if (packet.type == PacketType::Error && packet.damage == KermitPacket::Damage::Block) {
        return KermitPacket::decode(bytes, CheckType::Sum6);
    }
    return packet;
}

KermitResult takeInSequence(KermitState& engine, const KermitPacket& packet) {
    // Our acknowledgement of the last B was lost. The transfer is already over, so the B is
    // acknowledged again without a step of the state machine.
    if (engine.state == KermitPhase::RX_WAIT && packet.type == PacketType::EndOfTransmission &&
        packet.sequence == engine.lastEndSequence) {
        kermitSendPacket(engine, {PacketType::Ack, packet.sequence});
        return KermitResult::Done;
    }
    if (packet.sequence == engine.sequence) {
        // Reset before the step, so the limit applies to each packet anew and not to the whole
        // transfer.
        engine.retries = 0;
        const KermitResult result =
            engine.isSending() ? kermitSenderStep(engine, packet) : kermitReceiverStep(engine, packet);
        if (result != KermitResult::Error) {
            ++engine.packetsTaken;
        }
        return result;
    }
    // The peer repeats its previous packet, so it missed our answer, which is sent again. Waiting
    // for 0, that packet is number 63. The range check comes first because 127 would wrap to 0 as
    // well.
    if (packet.sequence < kSequenceNumbers && nextSequence(packet.sequence) == engine.sequence) {
        return engine.retries++ <= engine.parameters.retryLimit ? kermitResend(engine)
                                                                : kermitSendError(engine, "Too many retries");
    }
    return askAgain(engine);
}

}  // namespace

void kermitInitialise(KermitState& engine) {
    // Assigns the base part only: the owner, the settings, `lastEndSequence` and `packetsTaken`
    // survive.
    static_cast<KermitTransfer&>(engine) = {};
}

KermitResult kermitStartSending(KermitState& engine, std::vector<std::string> fileNames) {
    engine.filesToSend = std::move(fileNames);
    // Set before the packet goes out, because the owner starts its timer only if the engine is no
    // longer waiting in RX_WAIT. The sequence must still be 0, the number that the Send-Init
    // carries.
    engine.state = KermitPhase::TX_INIT;
    return kermitSendParameters(engine, PacketType::SendInit);
}

KermitResult kermitRun(KermitState& engine, cc::ByteView bytes) {
    if (bytes.size() < KermitPacket::kMinSize) {
        return askAgain(engine);
    }
    const KermitPacket packet = decode(engine, bytes);
    // Acknowledgements and NAKs mean nothing to a receiver. They are dropped before the damage
    // checks, so that even a damaged one is not answered with a NAK.
    const bool isEcho = !engine.isSending() && (packet.type == PacketType::Ack || packet.type == PacketType::Nak);
    if (isEcho) {
        return KermitResult::Continue;
    }
    // With a damaged header neither type nor sequence can be relied on. A receiver's NAK for it
    // can reach the retry limit, while the one for a damaged block below never ends the transfer.
    if (packet.damage == KermitPacket::Damage::Header) {
        return askAgain(engine);
    }
    if (packet.damage == KermitPacket::Damage::Block) {
        return engine.isSending() ? kermitResend(engine) : kermitSendNak(engine);
    }
    // Comes before the sequence check: an E packet ends the transfer whatever its number.
    if (packet.type == PacketType::Error) {
        engine.peerError = cc::asText(packet.data);
        return KermitResult::Error;
    }
    // The sender's first packet is never repeated once it has been acknowledged, so this one begins a new transfer: a
    // sender that lost the last one, or a new peer on the same function ids.
    const bool startsAgain = !engine.isSending() && engine.state != KermitPhase::RX_WAIT &&
                             packet.type == PacketType::SendInit && packet.sequence == 0;
    if (startsAgain) {
        return KermitResult::Restarted;
    }
    return takeInSequence(engine, packet);
}

KermitResult kermitSendError(KermitState& engine, std::string_view text) {
    // The peer may not have learnt the agreed check type, so the E packet falls back to Sum6, as
    // `decode` does for one that arrives.
    if (!engine.settings.forceCrc) {
        engine.settings.checkType = CheckType::Sum6;
    }
    engine.ownError = std::string(text);
    kermitSendPacket(engine, {PacketType::Error, 0, cc::asBytes(text)});
    return KermitResult::Error;
}

KermitResult kermitSendPacket(KermitState& engine, const KermitPacket& packet) {
    // The encoded bytes are kept before they are sent, so a repeat is identical even if the check
    // type has changed since.
    engine.lastPacket = encode(engine, packet);
    return kermitResend(engine);
}

KermitResult kermitResend(KermitState& engine) {
    // A receiver that has not answered anything yet has nothing to repeat.
    return engine.lastPacket.empty() ? KermitResult::Continue : transmit(engine, engine.lastPacket);
}

KermitResult kermitSendParameters(KermitState& engine, PacketType type) {
    const cc::Bytes data = kermitBuildSendInit(engine.settings, engine.parameters);
    // Chosen here and not taken from `settings.checkType`, because an agreed check type counts
    // only after this exchange.
    const CheckType checkType = engine.settings.forceCrc ? CheckType::Crc16 : CheckType::Sum6;
    engine.lastPacket = KermitPacket{type, 0, data}.encode(checkType, engine.parameters.sendEnd);
    return kermitResend(engine);
}

}  // namespace cmb::hostinfra
