#include "fieldbus/ll/netpkt/net_pkt.h"

#include "fieldbus/ll/netpkt/net_pkt_storage.h"
#include "soc/cache.h"

namespace fieldbus::ll::netpkt {
namespace {

constexpr std::uint16_t kVlanTag = 0x8100;

}  // namespace

void NetPktDeleter::operator()(NetPkt* /*packet*/) const {
    pool->deallocate(index);
}

void NetPkt::setFrame(cc::ByteSpan frame) {
    data = frame.data();
    length = static_cast<std::uint32_t>(frame.size());

    cc::ByteReader header(frame);
    header.skip(2 * sizeof(cal::eth::eth_addr));
    etherType = header.be<std::uint16_t>();
    headerLength = header.ok() ? cal::eth::kHeaderSize : 0;
    vlanTagged = false;
    vlanTci = 0;
    if (etherType != kVlanTag) {
        return;
    }
    const auto tci = header.be<std::uint16_t>();
    etherType = header.be<std::uint16_t>();
    if (header.ok()) {
        headerLength = static_cast<std::uint16_t>(header.position());
        vlanTagged = true;
        vlanTci = tci;
    }
}

NetPktWithMemory::NetPktWithMemory(std::uint32_t size) : mBuffer(size + soc::kCacheLineSize) {
    void* start = mBuffer.data();
    std::size_t room = mBuffer.size();
    data = static_cast<std::uint8_t*>(std::align(soc::kCacheLineSize, size, start, room));
    capacity = size;
}

}  // namespace fieldbus::ll::netpkt
