// A route frame is one PDU: this header, then the message with its version byte.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cmb/mim/message.h"
#include "cmb/serialize/archive_bin.h"

namespace cmb::mim {

constexpr std::size_t kMaxFrameSize = 4096;

struct FrameHeader {
    // The message id of an event, which ends with the header.
    static constexpr std::uint32_t kNoMessage = 0;

    static auto fields(auto& self) { return std::tie(self.channelId, self.messageId); }

    static FrameHeader of(std::uint32_t channelId, const IMessage* message) {
        return {channelId, message != nullptr ? message->id() : kNoMessage};
    }

    std::uint32_t channelId = 0;
    std::uint32_t messageId = kNoMessage;
};

// Replaces the contents of `frame`; a null message gives an event. Throws std::runtime_error if it does not fit.
inline void encodeFrame(ByteRing& frame, std::uint32_t channelId, const IMessage* message) {
    frame.clear();
    serialize::OutputArchiveBin archive(frame);
    archive << FrameHeader::of(channelId, message);
    if (message != nullptr) {
        archive << *message;
    }
}

}  // namespace cmb::mim
