#include "fieldbus/ll/netpkt/global_pools.h"

namespace fieldbus::ll::netpkt {

NetPktPtr GlobalPools::allocate(std::size_t size) {
    for (NetPktStorage* pool : {&small, &medium, &large}) {
        if (size <= pool->bufferSize()) {
            return pool->allocate();
        }
    }
    return {};
}

GlobalPools& globalPools() {
    // Never destroyed: lwIP cannot be shut down.
    static GlobalPools& pools = *new GlobalPools;
    return pools;
}

NetPktPtr wrapBuffer(std::uint8_t* data, std::uint32_t length) {
    return globalPools().memoryless.wrap({data, length});
}

}  // namespace fieldbus::ll::netpkt
