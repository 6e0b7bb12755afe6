// The sender's state machine.
#include "cmb/kermit/engine_steps.h"

namespace cmb::hostinfra {
namespace {

using Cancel = KermitSettings::Cancel;

constexpr std::size_t kHeaderSize = 3;

KermitResult sendNext(KermitState& engine, KermitPhase state, PacketType type, cc::ByteView data = {}) {
    engine.state = state;
    engine.sequence = nextSequence(engine.sequence);
    return kermitSendPacket(engine, {type, engine.sequence, data});
}

cc::Bytes takeField(const KermitState& engine, cc::ByteView& input) {
    const auto checkSize = static_cast<std::size_t>(engine.settings.checkType);
    return fillDataField(engine.parameters.prefixes, input, engine.parameters.sendMaximum - checkSize - kHeaderSize);
}

KermitResult startNextFile(KermitState& engine) {
    if (engine.filesToSend.empty()) {
        return sendNext(engine, KermitPhase::TX_EOT, PacketType::EndOfTransmission);
    }
    engine.progress = {};
    engine.progress.fileName = std::move(engine.filesToSend.front());
    engine.filesToSend.erase(engine.filesToSend.begin());
    if (!engine.owner.onOpenFile(IKermitIO::OpenFileMode::Read) || !engine.owner.onReadFile(engine.fileBytes)) {
        return kermitSendError(engine, "Open file failed");
    }
    cc::ByteView name = cc::asBytes(engine.progress.fileName);
    return sendNext(engine, KermitPhase::TX_FILE, PacketType::FileName, takeField(engine, name));
}

KermitResult sendAttributes(KermitState& engine) {
    engine.owner.onFileInfo(engine.progress.attributes);
    return sendNext(engine, KermitPhase::TX_ATTR, PacketType::Attributes, engine.progress.attributes.encode());
}

KermitResult endFile(KermitState& engine) {
    engine.owner.onCloseFile(false);
    return sendNext(engine, KermitPhase::TX_EOF, PacketType::EndOfFile);
}

KermitResult kermitSendData(KermitState& engine) {
    cc::ByteView rest = cc::ByteView(engine.fileBytes).subspan(engine.progress.bytesTransferred);
    if (rest.empty() || engine.settings.cancel != Cancel::None) {
        return endFile(engine);
    }
    const cc::Bytes field = takeField(engine, rest);
    engine.progress.bytesTransferred = engine.fileBytes.size() - rest.size();
    // If this fails, the owner's time-out sends it again.
    sendNext(engine, KermitPhase::TX_DATA, PacketType::Data, field);
    return KermitResult::Continue;
}

KermitResult onDataAcknowledged(KermitState& engine, std::uint8_t status) {
    if (status == kCancelBatch || engine.settings.cancel == Cancel::Batch) {
        engine.filesToSend.clear();
    }
    return status == kCancelFile || status == kCancelBatch ? endFile(engine) : kermitSendData(engine);
}

}  // namespace

KermitResult kermitSenderStep(KermitState& engine, const KermitPacket& packet) {
    if (packet.type != PacketType::Ack) {
        return kermitResend(engine);
    }
    switch (engine.state) {
        case KermitPhase::TX_INIT:
            kermitParseSendInit(packet.data, engine.settings, engine.parameters);
            return startNextFile(engine);
        case KermitPhase::TX_FILE:
            return (engine.parameters.capabilities & KermitParameters::kAttributePackets) != 0 ? sendAttributes(engine)
                                                                                               : kermitSendData(engine);
        case KermitPhase::TX_ATTR: return kermitSendData(engine);
        case KermitPhase::TX_DATA: return onDataAcknowledged(engine, packet.status());
        case KermitPhase::TX_EOF: return startNextFile(engine);
        default: return KermitResult::Done;
    }
}

}  // namespace cmb::hostinfra
