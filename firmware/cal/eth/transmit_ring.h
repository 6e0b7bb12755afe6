// The MAC's transmit descriptors, and the user's buffers behind them.
//
//     sent or being sent | the frame being put together | free
//     ^ mOldest            ^ mOldest + mQueued
#pragma once

#include <array>

#include "cal/eth/eth_link_interface.h"
#include "cc/bytes.h"
#include "soc/gem_descriptors.h"

namespace cal::eth {

class TransmitRing {
public:
    // Makes an empty ring in that uncached memory. The MAC must not be transmitting.
    void create(std::uint32_t* memory);

    // The MAC sees nothing of a frame before its last buffer. False, with the frame's earlier buffers forgotten, for
    // a bad length, a segment out of order or a full ring.
    [[nodiscard]] bool add(void* handle, cc::ByteView buffer, Segment segment, bool noReport);
    void abandonFrame() { mUnfinished = 0; }

    [[nodiscard]] bool hasFrames() const { return mQueued != 0; }
    std::uint8_t reclaim(IEthLink::SentPackets& done);
    // Gives back every buffer, sent or not.
    void drain(const IEthLink::FreeBuffer& free);

private:
    static constexpr std::size_t kSize = IEthLink::kRingSize;

    struct Entry {
        void* handle = nullptr;
        bool noReport = false;
        bool endsFrame = false;
    };

    // Both count from the oldest entry.
    [[nodiscard]] Entry& entry(std::size_t position) { return mEntries[(mOldest + position) % kSize]; }
    [[nodiscard]] soc::gem::TransmitDescriptor descriptor(std::size_t position) const;

    void releaseFrame();
    Entry popOldest();

    std::uint32_t* mMemory = nullptr;
    std::array<Entry, kSize> mEntries;
    std::size_t mOldest = 0;
    std::size_t mQueued = 0;
    std::size_t mUnfinished = 0;
};

}  // namespace cal::eth
