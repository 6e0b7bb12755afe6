#include "tovra/watchdog_kicks.h"

#include <gtest/gtest.h>

#include <optional>

#include "cal/kernel/os.h"
#include "sim/devices/system_watchdog.h"
#include "sim/native/native_machine.h"

namespace {

// The watchdog's time-out is 10 s: the kicks hold off the reset for a minute, and once they end it comes in time.
// The driver lives for the program, as on the board, so the machine and its model must outlive it.
TEST(WatchdogKicks, HoldOffTheResetUntilTheyEnd) {
    static sim::NativeMachine machine;
    static std::optional<sim::Time> reset;
    static const sim::SystemWatchdog model(machine, [] { reset = machine.now(); });
    std::optional<tovra::WatchdogKicks> kicks{std::in_place};
    threadSleep(60'000);
    EXPECT_FALSE(reset.has_value());
    const sim::Time ended = machine.now();
    kicks.reset();
    threadSleep(11'000);
    ASSERT_TRUE(reset.has_value());
    EXPECT_LE(std::chrono::duration<double>(*reset - ended).count(), 10.01);
}

}  // namespace
