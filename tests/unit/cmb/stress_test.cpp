#include <gtest/gtest.h>

#include "tests/support/mim_scenarios.h"
#include "tests/unit/support/heap.h"

namespace {

// A channel that was released last waits for the next pass of the reactor.
constexpr std::size_t kSlack = 1000;

TEST(TypeIds, AreThePublishedOnes) {
    EXPECT_EQ(cmb::mim::typeNameHash("abc"), 0xC7BBDBB5);
    EXPECT_EQ(test::wrongTypeIds(), "");
}

TEST(Stress, KeepsEachSendersOrderAndFiresNothingThatWasStopped) {
    test::MimNode node;
    const auto run = [&] {
        const test::MimStress stress(node);
        EXPECT_EQ(stress.deliveredInOrder, stress.kThreads * stress.kMessagesEach);
        EXPECT_EQ(stress.lateCalls, 0U);
        EXPECT_GT(stress.fullQueues, 0U);
        EXPECT_GT(stress.expiries, 0U);
    };
    run();
    const std::size_t baseline = test::heapInUse();
    run();
    EXPECT_LT(test::heapInUse(), baseline + kSlack);
}

TEST(Stress, AHostilePeerCausesNoGrowth) {
    test::MimNode node;
    test::HostileMaster master(node);
    ASSERT_TRUE(master.flood(200));
    const std::size_t baseline = test::heapInUse();
    ASSERT_TRUE(master.flood(2000));
    EXPECT_LT(test::heapInUse(), baseline + kSlack);
}

}  // namespace
