// Core 0's hold on core 1: the core runs for as long as this object lives.
#pragma once

#include <functional>
#include <memory>

#include "board/interrupt_controller.h"
#include "cal/cpudriver/cpu_scheduler.h"

namespace cal::cpudriver {

// Whatever core 1 does not do within a minute throws std::runtime_error, and the job is withdrawn.
class Core1Starter {
public:
    explicit Core1Starter(std::shared_ptr<cc::syslog::ILogger> logger);
    ~Core1Starter();
    Core1Starter(const Core1Starter&) = delete;
    Core1Starter& operator=(const Core1Starter&) = delete;

    // Returns when core 1 has taken the job, which must live until its `completions` have risen.
    void run(ICpuScheduler::Job_T& job);

    // Changes an entry of core 1's interrupt table. Throws std::invalid_argument for an id that has none.
    void changeVector(std::uint32_t id, const std::function<void(InterruptVector&)>& change);

private:
    class CoreLockguard;

    std::shared_ptr<cc::syslog::ILogger> mLogger;
};

}  // namespace cal::cpudriver
