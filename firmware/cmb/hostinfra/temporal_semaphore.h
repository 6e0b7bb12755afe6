// Signals a semaphore from either core. The kernel runs on one only, so the other asks that core to do it.
#pragma once

#include <cstdint>

#include "cal/cpudriver/cpu_scheduler.h"
#include "cmb/hostinfra/semaphore.h"

namespace cmb::hostinfra {

class TemporalSemaphore {
public:
    // To be made on the kernel's core.
    TemporalSemaphore(cal::cpudriver::ICpuScheduler& scheduler, Semaphore& semaphore)
        : mScheduler(scheduler), mJob{[&semaphore] { semaphore.signal(); }}, mCore(scheduler.getCoreId()) {}

    // Throws what `ICpuScheduler::invoke` throws.
    void signal() { mScheduler.invoke(mCore, mJob); }

private:
    cal::cpudriver::ICpuScheduler& mScheduler;
    cal::cpudriver::ICpuScheduler::Job_T mJob;
    std::uint16_t mCore;
};

}  // namespace cmb::hostinfra
