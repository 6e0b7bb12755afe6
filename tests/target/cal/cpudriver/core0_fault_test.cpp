#include <chrono>

#include "cal/cpudriver/cpu_driver.h"
#include "soc/cpu.h"
#include "tests/support/test_log.h"
#include "tests/target/support/target_test.h"

TARGET_TEST(Core0StopsTheBoardWhileCore1Waits) {
    using namespace cal::cpudriver;
    test::Log log(cc::syslog::kLevelError);
    ExitHandlerRegistered exitHandler;
    CpuDriver driver(log.syslog().getLogger("CpuDrv"), exitHandler, 2, 4);
    exitHandler.registerAbortFunction([&](ExitInfoPrinter& out) {
        soc::busyWait(std::chrono::milliseconds(200));
        for (const auto reader = log.syslog().getReader(); reader->hasLine();) {
            reader->getLineRaw([&out](const auto& line) { out.print(line.text.c_str()).newLine(); });
        }
    });
    CHECK_EQ(driver.scheduler().getCoreCount(), 2);
    asm volatile("udf #0");
}
