#include <cstdio>

#include "cal/cpudriver/cpu_driver.h"
#include "cal/kernel/os.h"
#include "tests/support/test_log.h"
#include "tests/target/support/target_test.h"

TARGET_TEST(Core1RunsAnUndefinedInstruction) {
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

    ICpuScheduler::Job_T job{[] { asm volatile("udf #0"); }};
    driver.scheduler().invoke(1, job);
    threadSleep(100);
    std::puts("core 0 runs on");
}
