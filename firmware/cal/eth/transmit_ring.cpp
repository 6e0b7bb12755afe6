/*
 * Queues the user's buffers for the MAC and hands them back once sent. Buffers gather behind the
 * queued ones through add, and the last one of a frame releases them all; reclaim and drain then
 * take entries from the oldest end. Positions count from mOldest and wrap at the ring's size.
 */
#include "cal/eth/transmit_ring.h"

#include <utility>

#include "soc/cache.h"

namespace cal::eth {

using soc::gem::TransmitDescriptor;

void TransmitRing::create(std::uint32_t* memory) {
    *this = {};
    mMemory = memory;
    for (std::size_t position = 0; position < kSize; ++position) {
        descriptor(position).clear();
    }
}

bool TransmitRing::add(void* handle, cc::ByteView buffer, Segment segment, bool noReport) {
    const std::size_t position = mQueued + mUnfinished;
    // A segment must start a frame exactly when none is unfinished, and position equals kSize when
    // the ring is full.
    if (buffer.data() == nullptr || buffer.empty() || buffer.size() > TransmitDescriptor::kMaxLength ||
        startsFrame(segment) != (mUnfinished == 0) || position == kSize) {
        abandonFrame();
        return false;
    }
    // Written back first, as the MAC reads memory and not the cache.
    soc::cleanDataCache(buffer.data(), buffer.size());
    descriptor(position).describe(soc::busAddress(buffer.data()), static_cast<std::uint32_t>(buffer.size()),
                                  endsFrame(segment));
    entry(position) = {handle, noReport, endsFrame(segment)};
    ++mUnfinished;
    if (endsFrame(segment)) {
        releaseFrame();
    }
    return true;
}

// From the back: the MAC may be running, and must not start on a frame whose rest it cannot follow.
void TransmitRing::releaseFrame() {
    for (std::size_t part = mUnfinished; part-- > 0;) {
        descriptor(mQueued + part).release();
    }
    mQueued += std::exchange(mUnfinished, 0);
}

std::uint8_t TransmitRing::reclaim(IEthLink::SentPackets& done) {
    std::uint8_t count = 0;
    // Only a frame's first descriptor is tested; the inner loop then takes the rest up to its last
    // buffer.
    while (hasFrames() && descriptor(0).isSent()) {
        Entry sent;
        do {
            sent = popOldest();
            if (sent.handle != nullptr && !sent.noReport) {
                done[count++] = {sent.handle, 0};
            }
        } while (!sent.endsFrame);
    }
    return count;
}

void TransmitRing::drain(const IEthLink::FreeBuffer& free) {
    // Counts an unfinished frame as queued, so its buffers are freed too.
    mQueued += std::exchange(mUnfinished, 0);
    while (hasFrames()) {
        if (void* const handle = popOldest().handle) {
            free(handle);
        }
    }
}

TransmitRing::Entry TransmitRing::popOldest() {
    const Entry oldest = entry(0);
    // Must come before mOldest moves, which changes what position 0 means.
    descriptor(0).clear();
    mOldest = (mOldest + 1) % kSize;
    --mQueued;
    return oldest;
}

TransmitDescriptor TransmitRing::descriptor(std::size_t position) const {
    return {mMemory, (mOldest + position) % kSize, kSize};
}

}  // namespace cal::eth
