#include <gtest/gtest.h>
#include <unistd.h>

#include <utility>

#include "tests/support/mim_scenarios.h"

extern "C" std::size_t __sanitizer_get_current_allocated_bytes();

namespace {

// A channel that was released last waits for the next pass of the reactor.
constexpr std::size_t kSlack = 1000;

// When all threads have come to rest. The sanitizer's sum is wrong while the host thread of an ended task goes away,
// so it must stand still for a while.
std::size_t heapInUse() {
    test::settle();
    std::size_t bytes = 0;
    for (int unchanged = 0; unchanged < 20; usleep(5000)) {
        const std::size_t now = __sanitizer_get_current_allocated_bytes();
        unchanged = now == std::exchange(bytes, now) ? unchanged + 1 : 0;
    }
    return bytes;
}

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
    const std::size_t baseline = heapInUse();
    run();
    EXPECT_LT(heapInUse(), baseline + kSlack);
}

TEST(Stress, AHostilePeerCausesNoGrowth) {
    test::MimNode node;
    test::HostileMaster master(node);
    ASSERT_TRUE(master.flood(200));
    const std::size_t baseline = heapInUse();
    ASSERT_TRUE(master.flood(2000));
    EXPECT_LT(heapInUse(), baseline + kSlack);
}

}  // namespace
