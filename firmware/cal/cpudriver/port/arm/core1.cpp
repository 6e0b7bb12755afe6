// The C++ half of core 1: its main loop and its exception handlers, all called from core1_start.S.
#include "cal/cpudriver/port/arm/core1.h"

#include <exception>

#include "board/fatal.h"
#include "soc/cpu.h"

alignas(8) board::Core1SystemStack core1FaultStack;
static_assert(sizeof core1FaultStack == 8192, "core1_start.S has the size too");

namespace cal::cpudriver {

constinit Core1State core1;

namespace {

constexpr std::uint32_t kNoPriorityPasses = 0;

// Never returns, so core 1 takes no further job once this has run.
void unassignedInterrupt(void* /*argument*/, unsigned /*sourceCore*/) {
    core1.logger->makeLine5() << "core1 unassigned interrupt!";
    for (;;) {
        soc::waitForEvent();
    }
}

void runJob(ICpuScheduler::Job_T& job) {
    // An exception that got past here would leave busy set and the job's completions unchanged, so
    // core 0 would wait for them in vain.
    try {
        job.function();
    } catch (const std::exception& error) {
        core1.logger->makeLine5() << "Unhandled Exception running core1: " << error.what();
    } catch (...) {
        core1.logger->makeLine5() << "Unhandled Exception running core1";
    }
}

void takeJob() {
    // Raised before the slot is emptied, so core 1 never looks idle while it holds a job still to
    // run.
    core1.busy = true;
    // Null when core 0 has withdrawn the job since core1main() looked.
    ICpuScheduler::Job_T* job = core1.jobSlot.exchange(nullptr);
    if (job != nullptr) {
        runJob(*job);
    }
    core1.busy = false;
    // Last, since its owner may then destroy it or post the next.
    if (job != nullptr) {
        ++job->completions;
    }
}

// Runs the fatal stop on core 1, which then resets the board, unless core 0 is already stopping
// it.
template <typename... Parts>
[[noreturn]] void fail(const Parts&... parts) {
    (core1.logger->makeLine5() << ... << parts);
    local_abort();
}

}  // namespace

extern "C" {

void core1main() {
    core1.running = true;
    core1.logger->makeLine2() << "core1 mainfct starting";
    core1.vectors.fill({.handler = unassignedInterrupt});
    gicInit();

    while (!core1.stopRequest) {
        if (core1.jobSlot != nullptr) {
            takeJob();
        } else {
            // An event sent between the test and this wait is latched by the processor, so it is
            // not slept through.
            soc::waitForEvent();
        }
    }

    soc::maskInterrupts();
    gicSetPriorityMask(kNoPriorityPasses);
    core1.logger->makeLine2() << "core1 mainfct stopping";
    // Last, because ~Core1Starter() waits for this and a new starter refuses to begin until it is
    // false.
    core1.running = false;
}

void Core1IrqInterrupt() {
    gicDispatch(core1.vectors);
}

void Core1UndefinedInstruction() {
    fail("core1 undefined instruction!");
}

void Core1SWInterrupt(std::uint32_t number) {
    fail("core1 unexpected software interrupt ", number);
}

void Core1PrefetchAbortInterrupt(const void* instruction) {
    fail("core1 prefetch abort addr: ", instruction);
}

void Core1DataAbortInterrupt(const void* instruction) {
    fail("core1 data abort addr: ", instruction);
}

void Core1FIQInterrupt() {
    fail("core1 undefined FIQ");
}
}

}  // namespace cal::cpudriver
