#include <chrono>

#include "cal/cpudriver/cpu_driver.h"
#include "cal/kernel/os.h"
#include "tests/support/test_log.h"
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

    ICpuScheduler::Job_T job{callInThumb};
    driver.scheduler().invoke(1, job);
    threadSleep(100);
}
