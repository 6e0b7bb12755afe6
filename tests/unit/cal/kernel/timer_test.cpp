/*
 * Runs kernel timers in real time and compares the ticks at which their callbacks ran with exact
 * expected offsets. It also checks what a running timer refuses to change, that destroying a timer
 * waits for its callback, and which names the factory rejects. The callbacks write to locals of
 * the test, so no timer may outlive its test.
 */
#include "cal/timer/timer.h"

#include <gmock/gmock.h>

#include "cal/kernel/os.h"
#include "kernel/kernel.h"

namespace {

using namespace std::chrono_literals;
using cal::ITimer;
using cal::Timer;

TEST(KernelTimer, ExpiresOnWholeTimerTicks) {
    struct Case {
        std::uint8_t mode;
        std::chrono::nanoseconds period;
        std::vector<std::uint64_t> expiries;
    };
    for (const Case& each : {Case{ITimer::kOneShot, 5ms, {10}}, Case{ITimer::kOneShot, 25ms, {20}},
                             Case{ITimer::kPeriodic, 39ms, {30, 60, 90}}, Case{7, 50ms, {50, 100}}}) {
        // Sleeps to the next multiple of 10, so that start lies on a timer tick and the offsets
        // come out round. Periods are cut to whole ticks, but to no less than one: 5ms gives 10,
        // 25ms gives 20 and 39ms gives 30.
        threadSleep(static_cast<std::int32_t>(10 - os::tickCount() % 10));
        const std::uint64_t start = os::tickCount();
        std::vector<std::uint64_t> expiries;
        const auto timer = Timer::create("osTimer0", [&](ITimer*) { expiries.push_back(os::tickCount() - start); });
        ASSERT_TRUE(timer->setMode(each.mode) && timer->setPeriod(each.period) && timer->start());
        threadSleep(100);
        EXPECT_EQ(expiries, each.expiries);
        EXPECT_EQ(timer->isRunning(), each.mode != ITimer::kOneShot);
    }
}

TEST(KernelTimer, ARefusedChangeLeavesItAsItWas) {
    const auto timer = Timer::create("osTimer3", [](ITimer*) {});
    ASSERT_TRUE(timer->start());
    EXPECT_FALSE(timer->setMode(ITimer::kOneShot));
    EXPECT_FALSE(timer->setPeriod(-1ns));
    EXPECT_EQ(timer->getMode(), ITimer::kPeriodic);
    EXPECT_EQ(timer->getPeriod(), 1s);
    EXPECT_TRUE(timer->isRunning());
}

TEST(KernelTimer, DestructionWaitsForACallbackInProgress) {
    bool finished = false;
    auto timer = Timer::create("osTimer1", [&](ITimer* self) {
        os::delay(500);
        self->start();
        finished = true;
    });
    timer->start();
    threadSleep(1100);
    timer.reset();
    EXPECT_TRUE(finished);
    // Leaves time for another expiry, in case the start() inside the callback had revived the
    // timer after its destruction.
    threadSleep(5000);
}

TEST(Timer, RefusesUnknownNames) {
    for (const auto& [name, text] :
         {std::pair{"ttc0", "must allocate ttc timer using createTtc"}, std::pair{"osTimer4", "unknown timer type"},
          std::pair{"watchdogTimer", "handler null"}}) {
        EXPECT_THAT([name = name] { Timer::create(name, {}); }, testing::ThrowsMessage<std::invalid_argument>(text));
    }
}

}  // namespace
