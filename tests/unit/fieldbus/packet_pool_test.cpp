#include <gtest/gtest.h>

#include "fieldbus/ll/netpkt/global_pools.h"
#include "fieldbus/tl/tcpip/port/lwip/arch/cc.h"

namespace fieldbus::ll::netpkt {
namespace {

TEST(PacketPool, RunsOutAndTakesBackAWholeChainAsNew) {
    NetPktStorage pool(40, 2, "test", nullptr, true);
    NetPktPtr head = pool.allocate();
    std::uint8_t* const home = head->data;
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(home) % 32, 0U);
    EXPECT_EQ(head->capacity, 64U);

    head->next = pool.allocate();
    EXPECT_EQ(pool.allocate(), nullptr);
    head->setFrame({home + 5, 20});
    head.reset();
    EXPECT_EQ(pool.inUse(), 0U);
    EXPECT_EQ(pool.highWater(), 2U);

    const NetPktPtr first = pool.allocate();
    const NetPktPtr second = pool.allocate();
    EXPECT_EQ(second->data, home);
    EXPECT_EQ(second->length, 0U);
    EXPECT_EQ(second->next, nullptr);
}

TEST(PacketPool, ReadsOnlyAsMuchOfTheHeaderAsIsThere) {
    cc::Bytes frame(12);
    frame.insert(frame.end(), {0x81, 0x00, 0x20, 0x05, 0x08, 0x06});
    const struct {
        std::uint32_t length;
        int headerLength, etherType, vlanTci;
    } cases[] = {{13, 0, 0, 0}, {17, 14, 0, 0}, {18, 18, 0x0806, 0x2005}};
    for (const auto& [length, headerLength, etherType, vlanTci] : cases) {
        const NetPktPtr packet = wrapBuffer(frame.data(), length);
        EXPECT_EQ(packet->headerLength, headerLength);
        EXPECT_EQ(packet->etherType, etherType);
        EXPECT_EQ(packet->vlanTci, vlanTci);
        EXPECT_EQ(packet->vlanTagged, vlanTci != 0);
    }
    EXPECT_EQ(globalPools().memoryless.allocate(), nullptr);
}

TEST(StackBuffers, ComeFromTheSmallestPoolThatFitsAndSurviveASecondRelease) {
    GlobalPools& pools = globalPools();
    for (const auto& [size, pool] : {std::pair{128, &pools.small}, {129, &pools.medium}, {35040, &pools.large}}) {
        void* const area = netBufAllocZeroed(1, size);
        EXPECT_EQ(pool->inUse(), 1U) << size;
        netBufFree(area);
        netBufFree(area);
        EXPECT_EQ(pool->inUse() + pools.holders.inUse(), 0U);
    }
    EXPECT_EQ(netBufAlloc(35041), nullptr);
}

}  // namespace
}  // namespace fieldbus::ll::netpkt
