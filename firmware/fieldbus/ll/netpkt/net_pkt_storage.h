// A pool of packets that is filled once, so that no frame path touches the heap. Any task may take and return
// packets. The pool must outlive them.
#pragma once

#include <vector>

#include "fieldbus/common/util/pool_indexer.h"
#include "fieldbus/common/util/unique_ptr_storage.h"
#include "fieldbus/ll/netpkt/net_pkt.h"

namespace fieldbus::ll::netpkt {

class NetPktStorage final : public common::util::PoolIndexer {
public:
    // A buffer size of 0 makes packets without memory. The buffers of a cache-managed pool are meant for DMA: they
    // share no cache line with anything else, and leave the caches when they come back.
    NetPktStorage(std::uint32_t bufferSize, std::uint32_t count, std::string name,
                  std::shared_ptr<cc::syslog::ILogger> logger, bool cacheManaged);

    // Empty when no packet is free or the pool's packets have no memory.
    [[nodiscard]] NetPktPtr allocate();
    // A packet that describes the caller's bytes. Empty when no packet is free or the pool's packets have memory.
    [[nodiscard]] NetPktPtr wrap(cc::ByteSpan frame);

    [[nodiscard]] std::uint32_t bufferSize() const { return mBufferSize; }

private:
    friend NetPktDeleter;

    struct Entry {
        std::uint8_t* home;
        std::unique_ptr<NetPkt> packet;
    };

    NetPktPtr take();
    void deallocate(std::uint32_t index);

    std::vector<Entry> mEntries;
    bool mCacheManaged;
    std::uint32_t mBufferSize;
};

using NetPktHolders = common::util::UniquePtrStorage<NetPktPtr>;

// Frees the holder behind a handle and gives its packet. A null handle gives an empty pointer.
inline NetPktPtr storeNetPkt(NetPktHolders& holders, void* holder) {
    return holders.release(static_cast<NetPktPtr*>(holder));
}

}  // namespace fieldbus::ll::netpkt
