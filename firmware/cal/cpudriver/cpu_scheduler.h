// Runs jobs on a chosen core, and halts the other core for the fatal stop.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

#include "cal/cpudriver/exit_handler.h"
#include "cal/cpudriver/interrupt_controller.h"
#include "cc/bounded_queue.h"
#include "cc/syslog/logger.h"

namespace cal::cpudriver {

class ICpuScheduler {
public:
    struct Job_T {
        std::function<void()> function;
        // How often core 1 has run it to its end.
        std::atomic<std::uint16_t> completions{0};
    };

    virtual ~ICpuScheduler() = default;

    virtual void stop() = 0;

    // On the calling core the job runs at once. On another it runs in an interrupt and the caller does not wait, so the
    // job must stay alive; on core 1 it may use neither the heap nor the kernel. Its exceptions are only logged.
    // Throws std::runtime_error after `stop`, std::out_of_range for a core that does not run, and std::bad_alloc if
    // that core's queue is full.
    virtual void invoke(std::uint16_t core, Job_T& job) = 0;

    [[nodiscard]] virtual std::uint16_t getCoreCount() const = 0;
    [[nodiscard]] virtual std::uint16_t getCoreId() const = 0;
};

class CpuScheduler final : public ICpuScheduler {
public:
    CpuScheduler(InterruptController& controller, ExitHandler& exitHandler, std::shared_ptr<cc::syslog::ILogger> logger,
                 std::uint16_t jobQueueCapacity);
    ~CpuScheduler() override;

    void stop() override;
    void invoke(std::uint16_t core, Job_T& job) override;

    [[nodiscard]] std::uint16_t getCoreCount() const override { return mController.getCoreCount(); }
    [[nodiscard]] std::uint16_t getCoreId() const override { return mController.getCoreId(); }

private:
    struct Core {
        Core(std::uint16_t capacity, std::uint32_t interrupt) : jobs(capacity), jobInterrupt(interrupt) {}

        cc::BoundedQueue<Job_T*> jobs;
        std::uint32_t jobInterrupt;
    };

    static void jobIntrHandler(void* self, unsigned sourceCore);
    static void abortIntrHandler(void* self, unsigned sourceCore);

    void execJob(Job_T& job);
    // `line` is followed by the calling core.
    ExitHandler::Function haltOtherCores(const char* line);
    void releaseInterrupts();

    InterruptController& mController;
    std::shared_ptr<cc::syslog::ILogger> mLogger;
    std::deque<Core> mCores;
    std::uint32_t mAbortInterrupt = 0;
    ExitHandler::HandlerEntry* mAbortEntry = nullptr;
    ExitHandler::HandlerEntry* mExitEntry = nullptr;
    std::atomic<bool> mStopped{false};
};

}  // namespace cal::cpudriver
