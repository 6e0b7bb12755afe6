#include "cal/cpudriver/system_watchdog.h"

#include <gtest/gtest.h>

#include "sim/devices/system_watchdog.h"
#include "sim/native/native_machine.h"
#include "soc/global_timer.h"
#include "soc/register.h"

namespace {

using namespace std::chrono_literals;

TEST(SystemWatchdog, ChoosesThePrescalerAndExpiresOnTime) {
    struct Case {
        std::chrono::microseconds timeout;
        std::uint32_t prescalerCode;
        std::uint32_t resetValue;
        double seconds;
    };
    sim::NativeMachine machine;
    sim::Time expiry{};
    const sim::SystemWatchdog model(machine, [&] { expiry = machine.now(); });
    cal::cpudriver::SystemWatchdog watchdog;

    for (const Case& each : {Case{1s, 0, 3306, 1}, Case{9910ms, 1, 4095, 9.91}, Case{10s, 2, 516, 10},
                             Case{80s, 3, 516, 80}, Case{24h, 3, 0xFFF, 634.3}}) {
        watchdog.start(each.timeout);
        const sim::Time start = machine.now();
        EXPECT_EQ(soc::read32(sim::SystemWatchdog::kBase + 4), each.resetValue << 2 | each.prescalerCode);
        EXPECT_EQ(machine.systemControl(0x73C), 0x660U);
        soc::busyWait(700s);
        EXPECT_NEAR(std::chrono::duration<double>(expiry - start).count(), each.seconds, each.seconds / 500);
    }
}

}  // namespace
