// Both cores under one driver, for the images whose test ends in the fatal stop. The stop prints the error lines
// logged until then, so that the console shows what each core said as it halted.
#pragma once

#include <chrono>

#include "cal/cpudriver/cpu_driver.h"
#include "cal/kernel/os.h"
#include "soc/global_timer.h"
#include "tests/support/test_log.h"

namespace test {

struct FatalStopReport {
    FatalStopReport() {
        exitHandler.registerAbortFunction([this](cal::cpudriver::ExitInfoPrinter& out) {
            // The other core logs as it halts.
            soc::busyWait(std::chrono::milliseconds(200));
            for (const auto reader = log.syslog().getReader(); reader->hasLine();) {
                reader->getLineRaw([&out](const auto& line) { out.print(line.text.c_str()).newLine(); });
            }
        });
    }

    // Gives core 1 the job, and it the time to fault.
    void runOnCore1(cal::cpudriver::ICpuScheduler::Job_T& job) {
        driver.scheduler().invoke(1, job);
        threadSleep(100);
    }

    Log log{cc::syslog::kLevelError};
    cal::cpudriver::ExitHandlerRegistered exitHandler;
    cal::cpudriver::CpuDriver driver{log.syslog().getLogger("CpuDrv"), exitHandler, 2, 4};
};

}  // namespace test
