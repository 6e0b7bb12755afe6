// An interrupt on a cleared vector stops the board, from the core that takes it (CORE).
#include <cstdio>

#include "cc/syslog/platform_log.h"
#include "tests/target/cal/cpudriver/fatal_stop_report.h"
#include "tests/target/support/target_test.h"

TARGET_TEST(AnInterruptOnAClearedVectorIsFatal) {
    constexpr std::uint16_t kTaker = CORE;
    test::FatalStopReport cores;
    const auto platformLogger = cores.log.syslog().getLogger("platform");
    cal::setPlatformLogger(platformLogger.get());
    cal::cpudriver::InterruptController& controller = cores.driver.interruptController();
    const std::uint32_t swi = controller.allocSwi();
    controller.clearVector(kTaker, swi);
    std::printf("cleared vector %u on core %u\n", static_cast<unsigned>(swi), static_cast<unsigned>(kTaker));

    // A software interrupt goes to every core but the one that raises it.
    cal::cpudriver::ICpuScheduler::Job_T raise{[&controller, swi] { controller.triggerSwi(swi); }};
    if (kTaker == 0) {
        cores.runOnCore1(raise);
    } else {
        raise.function();
        threadSleep(100);
    }
    std::puts("the interrupt was ignored");
    cal::setPlatformLogger(nullptr);
}
