#include "tests/target/cal/cpudriver/fatal_stop_report.h"
#include "tests/target/support/target_test.h"

// Thumb code keeps the call's number in the low byte of a halfword, where ARM code has 24 bits.
extern "C" void callInThumb();
asm(R"(
    .pushsection .text.callInThumb, "ax", %progbits
    .thumb
    .thumb_func
    .type callInThumb, %function
callInThumb:
    svc     #42
    bx      lr
    .arm
    .popsection
)");

TARGET_TEST(Core1TakesASoftwareInterruptForAFault) {
    test::FatalStopReport cores;
    cal::cpudriver::ICpuScheduler::Job_T job{callInThumb};
    cores.runOnCore1(job);
}
