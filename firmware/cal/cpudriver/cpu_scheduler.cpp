/*
 * Passes jobs between cores as pointers in one bounded queue per core, each with its own software
 * interrupt whose handler empties the queue. A job for the calling core skips both and runs
 * directly. One more interrupt, with a handler on every core, halts the others on abort or exit:
 * the handler parks its core until `stop` clears a flag. `stop` therefore lets parked cores go
 * before it gives the interrupts back.
 */
#include "cal/cpudriver/cpu_scheduler.h"

#include <new>
#include <stdexcept>

#include "cal/cpudriver/heapless_error.h"
#include "soc/cpu.h"

namespace cal::cpudriver {
namespace {

std::atomic<bool> cpuAbortFlag{false};
std::atomic<std::int16_t> cpuAbortParked{0};

}  // namespace

CpuScheduler::CpuScheduler(InterruptController& controller, ExitHandler& exitHandler,
                           std::shared_ptr<cc::syslog::ILogger> logger, std::uint16_t jobQueueCapacity)
    : mController(controller), mLogger(std::move(logger)) {
    mLogger->makeLine2() << "starting CpuScheduler on " << getCoreId();
    for (std::uint16_t core = 0; core < getCoreCount(); ++core) {
        mCores.emplace_back(jobQueueCapacity, mController.allocSwi());
    }
    mAbortInterrupt = mController.allocSwi();
    for (std::uint16_t core = 0; core < getCoreCount(); ++core) {
        mController.setVector(core, mCores[core].jobInterrupt, jobIntrHandler, this);
        mController.setVector(core, mAbortInterrupt, abortIntrHandler, this);
    }
    mAbortEntry = exitHandler.registerAbortFunction(haltOtherCores("CpuScheduler: abort from core "));
    mExitEntry = exitHandler.registerExitFunction(haltOtherCores("CpuScheduler: exit from core "));
    mLogger->makeLine2() << "started";
}

CpuScheduler::~CpuScheduler() {
    mLogger->makeLine2() << "CpuScheduler dtor";
    stop();
}

void CpuScheduler::stop() {
    // The destructor calls this again; the exchange makes every call after the first return at
    // once.
    if (mStopped.exchange(true)) {
        return;
    }
    mLogger->makeLine2() << "CpuScheduler stopping";
    // The abort interrupt is about to be given back, so neither function may trigger it any more.
    mAbortEntry->active = false;
    mExitEntry->active = false;
    cpuAbortFlag = false;
    // A parked core looks at the flag only when an event wakes it, so events are sent until the
    // count is back at 0.
    while (cpuAbortParked > 0) {
        soc::dataBarrier();
        soc::sendEvent();
    }
    try {
        releaseInterrupts();
    } catch (const std::exception&) {
        mLogger->makeLine5() << "timeout running job on other core!";
    }
    for (Core& core : mCores) {
        // Jobs still queued are dropped unrun. They belong to their callers, so nothing is
        // deleted.
        core.jobs.consume_all([](const Job_T* /*dropped*/) {});
    }
    mLogger->makeLine2() << "CpuScheduler stopped";
}

// An interrupt that is still on its way finds no handler, and is ignored.
void CpuScheduler::releaseInterrupts() {
    for (std::uint16_t core = 0; core < getCoreCount(); ++core) {
        mController.setVector(core, mCores[core].jobInterrupt, nullptr, nullptr);
        mController.setVector(core, mAbortInterrupt, nullptr, nullptr);
        mController.freeSwi(mCores[core].jobInterrupt);
    }
    mController.freeSwi(mAbortInterrupt);
}

void CpuScheduler::invoke(std::uint16_t core, Job_T& job) {
    if (mStopped) {
        throw HeaplessError<std::runtime_error>{"stopped"};
    }
    if (core == getCoreId()) {
        execJob(job);
        return;
    }
    if (core >= mCores.size()) {
        throw HeaplessError<std::out_of_range>{"coreId not present"};
    }
    if (!mCores[core].jobs.push(&job)) {
        throw std::bad_alloc();
    }
    // Triggered after the push, so the handler finds the job.
    mController.triggerSwi(mCores[core].jobInterrupt);
}

void CpuScheduler::execJob(Job_T& job) {
    try {
        job.function();
    } catch (const std::exception& error) {
        mLogger->makeLine5() << "exception in CpuScheduler job: " << error.what();
    } catch (...) {
        mLogger->makeLine5() << "exception in CpuScheduler job (unknown)";
    }
}

void CpuScheduler::jobIntrHandler(void* self, unsigned /*sourceCore*/) {
    auto& scheduler = *static_cast<CpuScheduler*>(self);
    const std::uint16_t core = scheduler.getCoreId();
    scheduler.mCores[core].jobs.consume_all([&](Job_T* job) {
        scheduler.execJob(*job);
        // The count goes up last, after the job has returned or thrown, so an owner that sees it
        // rise knows the run is over. A job sent from core 0 to core 1 takes it from 0 to 1; jobs
        // run on core 0 leave it alone.
        if (core != 0) {
            ++job->completions;
        }
    });
}

ExitHandler::Function CpuScheduler::haltOtherCores(const char* line) {
    return [this, line](ExitInfoPrinter& printer) {
        // Set before the interrupt goes out, or a fast core would read false in the handler and
        // run on.
        cpuAbortFlag = true;
        mController.triggerSwi(mAbortInterrupt);
        printer.print(line).print(getCoreId()).newLine();
    };
}

void CpuScheduler::abortIntrHandler(void* self, unsigned /*sourceCore*/) {
    // A tick would otherwise let this core's tasks run on.
    const soc::InterruptMask masked;
    // Counted before the flag is read, so a core that parks is already visible to the loop in
    // `stop`.
    ++cpuAbortParked;
    if (cpuAbortFlag) {
        static_cast<CpuScheduler*>(self)->mLogger->makeLine5() << "Stopped";
        while (cpuAbortFlag) {
            soc::waitForEvent();
        }
    }
    --cpuAbortParked;
}

}  // namespace cal::cpudriver
