// The MAC's receive descriptors, each with a buffer of the user behind it.
#pragma once

#include <array>

#include "cal/eth/eth_link_interface.h"
#include "soc/gem_descriptors.h"

namespace cal::eth {

class ReceiveRing {
public:
    struct Buffer {
        void* handle = nullptr;
        std::uint8_t* data = nullptr;
    };

    struct Frame {
        Buffer buffer;
        std::uint32_t length = 0;  // 0 when the frame did not fit into one buffer.
    };

    // Makes a ring of empty buffers in that uncached memory. False when they run out; `drain` then frees those it got.
    [[nodiscard]] bool create(std::uint32_t* memory, const IEthLink::AllocateBuffer& allocate);

    [[nodiscard]] bool hasFrame() const { return descriptor(mNext).isFilled(); }
    // Takes the next frame, which must be there, and puts an empty buffer in its place.
    [[nodiscard]] Frame exchange(Buffer replacement);

    // Gives back every buffer. The MAC must not be receiving.
    void drain(const IEthLink::FreeBuffer& free);

private:
    static constexpr std::size_t kSize = IEthLink::kRingSize;

    [[nodiscard]] soc::gem::ReceiveDescriptor descriptor(std::size_t index) const { return {mMemory, index, kSize}; }

    std::uint32_t* mMemory = nullptr;
    std::array<Buffer, kSize> mBuffers;
    std::size_t mNext = 0;
};

}  // namespace cal::eth
