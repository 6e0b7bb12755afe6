/*
 * Keeps a user buffer behind each receive descriptor and swaps a filled one for an empty one, so
 * the MAC does not run short. After create, the user calls exchange once hasFrame says so, and
 * drain at the end.
 */
#include "cal/eth/receive_ring.h"

#include <utility>

#include "soc/cache.h"

namespace cal::eth {

bool ReceiveRing::create(std::uint32_t* memory, const IEthLink::AllocateBuffer& allocate) {
    mMemory = memory;
    mNext = 0;
    for (std::size_t index = 0; index < kSize; ++index) {
        Buffer buffer;
        if (!allocate(buffer.handle, buffer.data)) {
            return false;
        }
        // Recorded before the next allocation can fail, so drain finds it.
        mBuffers[index] = buffer;
        soc::invalidateDataCache(buffer.data, IEthLink::kRxBufferSize);
        descriptor(index).arm(soc::busAddress(buffer.data));
    }
    return true;
}

ReceiveRing::Frame ReceiveRing::exchange(Buffer replacement) {
    soc::dataBarrier();
    const std::uint32_t length = descriptor(mNext).frameLength();
    const Frame frame{std::exchange(mBuffers[mNext], replacement), length <= IEthLink::kRxBufferSize ? length : 0};
    descriptor(mNext).arm(soc::busAddress(replacement.data));
    mNext = (mNext + 1) % kSize;

    // The processor may have prefetched lines of the buffer while the MAC was writing it.
    constexpr std::uint32_t kLine = soc::kCacheLineSize;
    // Rounded up to whole cache lines: with 32-byte lines, 65 bytes become 96.
    soc::invalidateDataCache(frame.buffer.data, (frame.length + kLine - 1) / kLine * kLine);
    return frame;
}

void ReceiveRing::drain(const IEthLink::FreeBuffer& free) {
    for (Buffer& buffer : mBuffers) {
        if (void* const handle = std::exchange(buffer, {}).handle) {
            free(handle);
        }
    }
}

}  // namespace cal::eth
