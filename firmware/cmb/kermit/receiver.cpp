// The receiver's state machine.
#include <utility>

#include "cmb/kermit/engine_steps.h"

namespace cmb::hostinfra {
namespace {

constexpr std::size_t kLongestFileName = 1023;
constexpr std::size_t kWriteSize = 1024;

KermitResult kermitSendAck(KermitState& engine, cc::ByteView data = {}) {
    const KermitPacket ack{PacketType::Ack, engine.sequence, data};
    engine.sequence = nextSequence(engine.sequence);
    return kermitSendPacket(engine, ack);
}

KermitResult acknowledgeData(KermitState& engine) {
    using Cancel = KermitSettings::Cancel;
    if (engine.settings.cancel == Cancel::None) {
        return kermitSendAck(engine);
    }
    return kermitSendAck(engine, cc::Bytes{engine.settings.cancel == Cancel::File ? kCancelFile : kCancelBatch});
}

bool flush(KermitState& engine) {
    const cc::Bytes bytes = std::exchange(engine.fileBytes, {});
    engine.progress.bytesTransferred += bytes.size();
    return bytes.empty() || engine.owner.onWriteFile(bytes);
}

KermitResult onSendInit(KermitState& engine, const KermitPacket& packet) {
    kermitParseSendInit(packet.data, engine.settings, engine.parameters);
    engine.state = KermitPhase::RX_FILE;
    engine.sequence = nextSequence(engine.sequence);
    return kermitSendParameters(engine, PacketType::Ack);
}

KermitResult onFileName(KermitState& engine, const KermitPacket& packet) {
    engine.progress = {};
    std::string& name = engine.progress.fileName;
    const auto append = [&](std::uint8_t byte) {
        name.push_back(static_cast<char>(byte));
        return name.size() <= kLongestFileName;
    };
    if (!kermitDecodeData(engine.parameters.prefixes, packet.data, append)) {
        return kermitSendError(engine, "Filename error");
    }
    engine.state = KermitPhase::RX_ATTR;
    return kermitSendAck(engine, cc::asBytes(name));
}

KermitResult onAttributes(KermitState& engine, const KermitPacket& packet) {
    engine.progress.attributes = KermitAttributes::decode(packet.data);
    engine.settings.binary = engine.progress.attributes.binary.value_or(engine.settings.binary);
    return kermitSendAck(engine, cc::asBytes("Y"));
}

KermitResult onData(KermitState& engine, const KermitPacket& packet) {
    const auto append = [&](std::uint8_t byte) {
        engine.fileBytes.push_back(byte);
        return engine.fileBytes.size() < kWriteSize || flush(engine);
    };
    if (!kermitDecodeData(engine.parameters.prefixes, packet.data, append)) {
        return kermitSendError(engine, "Error writing data");
    }
    return acknowledgeData(engine);
}

KermitResult onEndOfFile(KermitState& engine, const KermitPacket& packet, std::string_view closeFailure) {
    const bool written = flush(engine);
    const bool closed = engine.owner.onCloseFile(!written || packet.status() == kDiscard);
    if (!written || !closed) {
        return kermitSendError(engine, written ? closeFailure : "Error writing data");
    }
    engine.state = KermitPhase::RX_FILE;
    return acknowledgeData(engine);
}

KermitResult onFirstContents(KermitState& engine, const KermitPacket& packet) {
    if (!engine.owner.onOpenFile(IKermitIO::OpenFileMode::Write)) {
        return kermitSendError(engine, "File refused or can't be opened");
    }
    engine.state = KermitPhase::RX_DATA;
    return packet.type == PacketType::Data ? onData(engine, packet)
                                           : onEndOfFile(engine, packet, "Error closing empty file");
}

KermitResult onEndOfTransmission(KermitState& engine, const KermitPacket& packet) {
    engine.lastEndSequence = packet.sequence;
    // The files are whole even if this fails, and the sender's next B will be acknowledged as a repetition.
    kermitSendAck(engine);
    return KermitResult::Done;
}

struct Transition {
    KermitPhase state;
    PacketType type;
    KermitResult (*action)(KermitState&, const KermitPacket&);
};

constexpr Transition kTransitions[] = {
    {KermitPhase::RX_WAIT, PacketType::SendInit, onSendInit},
    {KermitPhase::RX_FILE, PacketType::FileName, onFileName},
    {KermitPhase::RX_FILE, PacketType::EndOfTransmission, onEndOfTransmission},
    {KermitPhase::RX_ATTR, PacketType::Attributes, onAttributes},
    {KermitPhase::RX_ATTR, PacketType::Data, onFirstContents},
    {KermitPhase::RX_ATTR, PacketType::EndOfFile, onFirstContents},
    {KermitPhase::RX_DATA, PacketType::Data, onData},
    {KermitPhase::RX_DATA, PacketType::EndOfFile,
     [](KermitState& engine, const KermitPacket& packet) { return onEndOfFile(engine, packet, "Can't close file"); }},
};

}  // namespace

KermitResult kermitReceiverStep(KermitState& engine, const KermitPacket& packet) {
    for (const Transition& transition : kTransitions) {
        if (transition.state == engine.state && transition.type == packet.type) {
            return transition.action(engine, packet);
        }
    }
    return kermitSendError(engine, "Unexpected packet type");
}

}  // namespace cmb::hostinfra
