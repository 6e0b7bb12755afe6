// What the engine's own files share.
#pragma once

#include "cmb/kermit/engine.h"

namespace cmb::hostinfra {

constexpr int kSequenceNumbers = 64;

// The first character of an acknowledgement with which a receiver interrupts, and of the Z of a file to forget.
constexpr std::uint8_t kCancelFile = 'X';
constexpr std::uint8_t kCancelBatch = 'Z';
constexpr std::uint8_t kDiscard = 'D';

constexpr std::uint8_t nextSequence(std::uint8_t sequence) {
    return static_cast<std::uint8_t>((sequence + 1) % kSequenceNumbers);
}

KermitResult kermitSendPacket(KermitState& engine, const KermitPacket& packet);
KermitResult kermitResend(KermitState& engine);
// Ours, as a Send-Init or as its acknowledgement.
KermitResult kermitSendParameters(KermitState& engine, PacketType type);

// The state machines take a sound packet with the expected sequence number.
KermitResult kermitReceiverStep(KermitState& engine, const KermitPacket& packet);
KermitResult kermitSenderStep(KermitState& engine, const KermitPacket& packet);

}  // namespace cmb::hostinfra
