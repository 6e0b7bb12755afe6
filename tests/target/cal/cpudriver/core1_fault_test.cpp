/*
 * Sends core 1 a job that runs an undefined instruction, then prints a line from core 0.
 */
#include <cstdio>

#include "tests/target/cal/cpudriver/fatal_stop_report.h"
#include "tests/target/support/target_test.h"

TARGET_TEST(Core1RunsAnUndefinedInstruction) {
    test::FatalStopReport cores;
    cal::cpudriver::ICpuScheduler::Job_T job{[] { asm volatile("udf #0"); }};
    cores.runOnCore1(job);
    std::puts("core 0 runs on");
}
