/*
 * Runs an undefined instruction on core 0 after checking that the driver has two cores.
 */
#include "tests/target/cal/cpudriver/fatal_stop_report.h"
#include "tests/target/support/target_test.h"

TARGET_TEST(Core0StopsTheBoardWhileCore1Waits) {
    test::FatalStopReport cores;
    CHECK_EQ(cores.driver.scheduler().getCoreCount(), 2);
    asm volatile("udf #0");
}
