#include <atomic>
#include <cstdio>

#include "tests/target/cal/cpudriver/fatal_stop_report.h"
#include "tests/target/support/target_test.h"

// Core 1 has a handler for each of its interrupts until one is given. That one stops core 1 for good, and core 0
// goes on.
TARGET_TEST(Core1HaltsAtAnInterruptThatNobodyGaveAHandler) {
    test::FatalStopReport cores;
    cal::cpudriver::InterruptController& controller = cores.driver.interruptController();
    controller.triggerSwi(controller.allocSwi());
    std::vector<std::string> said;
    for (int wait = 0; wait < 1000 && said.empty(); ++wait) {
        threadSleep(1);
        said = cores.log.takeLines();
    }
    for (const std::string& line : said) {
        std::puts(line.c_str());
    }

    std::atomic<bool> ran = false;
    cal::cpudriver::ICpuScheduler::Job_T job{[&ran] { ran = true; }};
    cores.runOnCore1(job);
    std::puts(ran ? "core 1 took a job" : "core 1 took no job");
    asm volatile("udf #0");
}
