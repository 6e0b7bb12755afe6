// The Ethernet MAC's buffer descriptors: rings of two words each, which must lie in uncached memory.
#pragma once

#include <cstddef>
#include <cstdint>

#include "soc/cpu.h"
#include "soc/register.h"

namespace soc::gem {

class Descriptor {
public:
    Descriptor(std::uint32_t* ring, std::size_t index, std::size_t ringSize)
        : mBuffer(ring[2 * index]), mStatus(ring[2 * index + 1]), mEndsRing(index + 1 == ringSize) {}

protected:
    volatile std::uint32_t& mBuffer;
    volatile std::uint32_t& mStatus;
    bool mEndsRing;
};

class ReceiveDescriptor : public Descriptor {
public:
    using Descriptor::Descriptor;

    // Gives the MAC an empty buffer. The write that does so goes last.
    void arm(std::uint32_t buffer) const {
        mStatus = 0;
        dataBarrier();
        mBuffer = buffer | (mEndsRing ? kWrap : 0);
    }

    [[nodiscard]] bool isFilled() const { return (mBuffer & kFilled) != 0; }

    // 0 when the buffer holds only a part of a frame.
    [[nodiscard]] std::uint32_t frameLength() const {
        const std::uint32_t status = mStatus;
        return (status & kWholeFrame) == kWholeFrame ? status & kLengthField : 0;
    }

private:
    static constexpr std::uint32_t kFilled = bit(0);
    static constexpr std::uint32_t kWrap = bit(1);
    static constexpr std::uint32_t kLengthField = 0x1FFF;
    static constexpr std::uint32_t kWholeFrame = 3U << 14;
};

class TransmitDescriptor : public Descriptor {
public:
    static constexpr std::uint32_t kMaxLength = 0x3FFF;

    using Descriptor::Descriptor;

    // The MAC stops at a descriptor in this state.
    void clear() const { describe(0, 0, false); }

    // The MAC does not go on to it until `release`.
    void describe(std::uint32_t buffer, std::uint32_t length, bool endsFrame) const {
        mStatus = kUsed | (mEndsRing ? kWrap : 0) | (endsFrame ? kLastBuffer : 0) | length;
        mBuffer = buffer;
    }

    void release() const {
        dataBarrier();
        mStatus = mStatus & ~kUsed;
        dataBarrier();
    }

    // The MAC marks only the first descriptor of a frame that it has sent.
    [[nodiscard]] bool isSent() const { return (mStatus & kUsed) != 0; }

private:
    static constexpr std::uint32_t kLastBuffer = bit(15);
    static constexpr std::uint32_t kWrap = bit(30);
    static constexpr std::uint32_t kUsed = bit(31);
};

}  // namespace soc::gem
