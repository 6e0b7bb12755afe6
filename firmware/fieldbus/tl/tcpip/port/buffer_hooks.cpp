// The memory behind the stack's buffers: one packet of the global pools each, kept in a holder while the stack has it.
#include <algorithm>
#include <utility>

#include <arch/cc.h>

#include "fieldbus/ll/netpkt/global_pools.h"

namespace fieldbus::tl::tcpip::port {
namespace {

using ll::netpkt::GlobalPools;
using ll::netpkt::globalPools;

// Lies in front of the data area.
struct Prefix {
    static constexpr std::uint32_t kMarker = 0x45342312;

    std::uint32_t marker = kMarker;
    std::uint32_t holder = 0;

    void encode(std::uint8_t* start) const { cc::ByteWriter({start, GlobalPools::kPrefixSize}).le(marker).le(holder); }

    static Prefix decode(const std::uint8_t* start) {
        cc::ByteReader reader({start, GlobalPools::kPrefixSize});
        return {reader.le<std::uint32_t>(), reader.le<std::uint32_t>()};
    }
};

}  // namespace

extern "C" void* netBufAlloc(std::size_t size) {
    GlobalPools& pools = globalPools();
    ll::netpkt::NetPktPtr packet = pools.allocate(GlobalPools::kPrefixSize + size);
    ll::netpkt::NetPktPtr* const holder = packet ? pools.holders.take() : nullptr;
    if (holder == nullptr) {
        return nullptr;
    }
    std::uint8_t* const start = packet->data;
    Prefix{.holder = pools.holders.indexOf(holder)}.encode(start);
    *holder = std::move(packet);
    return start + GlobalPools::kPrefixSize;
}

extern "C" void* netBufAllocZeroed(std::size_t count, std::size_t size) {
    void* const area = netBufAlloc(count * size);
    if (area != nullptr) {
        std::fill_n(static_cast<std::uint8_t*>(area), count * size, 0);
    }
    return area;
}

extern "C" void netBufFree(void* area) {
    GlobalPools& pools = globalPools();
    std::uint8_t* const start = static_cast<std::uint8_t*>(area) - GlobalPools::kPrefixSize;
    const Prefix prefix = Prefix::decode(start);
    if (prefix.marker != Prefix::kMarker || prefix.holder >= pools.holders.count()) {
        AssertError(__LINE__, __FILE_NAME__);
        return;
    }
    Prefix{.marker = 0}.encode(start);
    pools.holders.release(pools.holders.at(prefix.holder));
}

}  // namespace fieldbus::tl::tcpip::port
