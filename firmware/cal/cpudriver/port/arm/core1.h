// What the two cores share. Core 1 has no kernel: it sleeps until it is given a job or an interrupt.
#pragma once

#include <atomic>
#include <memory>

#include "board/interrupt_controller.h"
#include "board/stack_snapshot.h"
#include "cal/cpudriver/cpu_scheduler.h"

namespace cal::cpudriver {

struct Core1State {
    // Whoever takes the job out owns it: core 1 to run it, or core 0 to withdraw it.
    std::atomic<ICpuScheduler::Job_T*> jobSlot{nullptr};
    std::atomic<bool> busy{false};
    std::atomic<bool> running{false};
    std::atomic<bool> stopRequest{false};
    // Kept after the stop, for a core that is late.
    std::shared_ptr<cc::syslog::ILogger> logger;
    // Core 0 changes it only while core 1 has its interrupts masked.
    InterruptTable vectors{};
};

extern Core1State core1;

}  // namespace cal::cpudriver

extern "C" {
// In core1_start.S.
void core1Start();
// No fault returns, so all their modes share this one.
extern board::Core1SystemStack core1FaultStack;
}
