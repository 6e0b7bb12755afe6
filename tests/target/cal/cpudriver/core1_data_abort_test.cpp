/*
 * Makes core 1 load from an unmapped address, after printing where that load lies for comparison
 * with the fatal stop's report.
 */
#include <cstdint>
#include <cstdio>

#include "tests/target/cal/cpudriver/fatal_stop_report.h"
#include "tests/target/support/target_test.h"

// Reads from an address that nothing is mapped at.
extern "C" void readNowhere();
asm(R"(
    .pushsection .text.readNowhere, "ax", %progbits
    .arm
    .type readNowhere, %function
readNowhere:
    mov     r0, #0x20000000
    ldr     r0, [r0]
    bx      lr
    .popsection
)");

TARGET_TEST(Core1NamesTheInstructionThatAborted) {
    test::FatalStopReport cores;
    // The load is the second ARM instruction, hence 4 bytes past the entry.
    std::printf("the load is at %p\n", reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(readNowhere) + 4));
    cal::cpudriver::ICpuScheduler::Job_T job{readNowhere};
    cores.runOnCore1(job);
}
