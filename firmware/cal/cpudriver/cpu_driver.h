// The interrupt controller and the CPU scheduler, made together and destroyed in the right order.
#pragma once

#include "cal/cpudriver/cpu_scheduler.h"
#include "cal/cpudriver/interrupt_controller_impl.h"

namespace cal::cpudriver {

class CpuDriver {
public:
    CpuDriver(const std::shared_ptr<cc::syslog::ILogger>& logger, ExitHandler& exitHandler, std::uint16_t coreCount,
              std::uint16_t jobQueueCapacity)
        : mController(logger, coreCount), mScheduler(mController, exitHandler, logger, jobQueueCapacity) {}

    InterruptController& interruptController() { return mController; }
    ICpuScheduler& scheduler() { return mScheduler; }

private:
    InterruptControllerImpl mController;
    CpuScheduler mScheduler;
};

}  // namespace cal::cpudriver
