#include "fieldbus/ll/netpkt/net_pkt_storage.h"

#include <utility>

#include "soc/cache.h"

namespace fieldbus::ll::netpkt {
namespace {

std::uint32_t wholeCacheLines(std::uint32_t size) {
    constexpr std::uint32_t kLine = soc::kCacheLineSize;
    return (size + kLine - 1) / kLine * kLine;
}

}  // namespace

NetPktStorage::NetPktStorage(std::uint32_t bufferSize, std::uint32_t count, std::string name,
                             std::shared_ptr<cc::syslog::ILogger> logger, bool cacheManaged)
    : PoolIndexer(std::move(name), count, std::move(logger)),
      mCacheManaged(cacheManaged),
      mBufferSize(cacheManaged ? wholeCacheLines(bufferSize) : bufferSize) {
    mEntries.reserve(count);
    while (mEntries.size() < count) {
        std::unique_ptr<NetPkt> packet;
        if (mBufferSize == 0) {
            packet = std::make_unique<NetPktWithoutMemory>();
        } else {
            packet = std::make_unique<NetPktWithMemory>(mBufferSize);
        }
        if (mCacheManaged) {
            // The zeros just written are still in the cache, and would overwrite a received frame when evicted.
            soc::cleanDataCache(packet->data, mBufferSize);
        }
        mEntries.push_back({packet->data, std::move(packet)});
    }
}

NetPktPtr NetPktStorage::allocate() {
    return mBufferSize != 0 ? take() : NetPktPtr();
}

NetPktPtr NetPktStorage::wrap(cc::ByteSpan frame) {
    NetPktPtr packet = mBufferSize == 0 ? take() : NetPktPtr();
    if (packet) {
        packet->setFrame(frame);
        packet->capacity = packet->length;
    }
    return packet;
}

NetPktPtr NetPktStorage::take() {
    const auto index = takeIndex();
    return index ? NetPktPtr(mEntries[*index].packet.get(), {this, *index}) : NetPktPtr();
}

void NetPktStorage::deallocate(std::uint32_t index) {
    const Entry& entry = mEntries[index];
    NetPkt& packet = *entry.packet;
    if (mCacheManaged) {
        soc::invalidateDataCache(entry.home, wholeCacheLines(packet.length));
    }
    packet.data = entry.home;
    packet.length = 0;
    packet.segment = cal::eth::Segment::Whole;
    packet.port = cal::eth::PortNumber::Cpu;
    packet.queue = cal::eth::kNoQueue;
    packet.next.reset();
    returnIndex(index);
}

}  // namespace fieldbus::ll::netpkt
