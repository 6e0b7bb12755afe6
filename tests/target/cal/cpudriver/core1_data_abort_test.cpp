#include <chrono>
#include <cstdio>

#include "cal/cpudriver/cpu_driver.h"
#include "cal/kernel/os.h"
#include "tests/support/test_log.h"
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

    std::printf("the load is at %p\n", reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(readNowhere) + 4));
    ICpuScheduler::Job_T job{readNowhere};
    driver.scheduler().invoke(1, job);
    threadSleep(100);
}
