#include "kernel/timer.h"

#include <algorithm>

#include "kernel/own_tasks.h"
#include "kernel/scheduler.h"

namespace os {

struct TimerTask {
    static constinit inline List<Timer, &Timer::mLink> running;
    static constinit inline WaitQueue timersDue{WaitQueue::Kind::Semaphore, "timer due"};
    // Only ever compared: a callback may destroy its own timer.
    static inline const Timer* inCallback = nullptr;

    static std::uint64_t lastTimerTick() { return tickCount() - tickCount() % kTicksPerTimerTick; }

    static Timer* dueTimer() {
        Timer* timer = running.front();
        return timer != nullptr && timer->mExpiry <= tickCount() ? timer : nullptr;
    }

    static void arm(Timer& timer, std::uint64_t expiry) {
        timer.mExpiry = expiry;
        timer.mRunning = true;
        running.insertSorted(timer, &Timer::mExpiry);
    }

    static Timer& awaitExpiry() {
        const soc::InterruptMask masked;
        inCallback = nullptr;
        while (dueTimer() == nullptr) {
            scheduler::block(&timersDue, kForever);
        }
        Timer& timer = *dueTimer();
        timer.stop();
        if (timer.mPeriod != 0) {
            // Periods missed behind a slow callback are dropped: catching up would starve every other task.
            arm(timer, std::max(timer.mExpiry + timer.mPeriod, lastTimerTick() + kTicksPerTimerTick));
        }
        inCallback = &timer;
        return timer;
    }

    static void serveNextExpiry() {
        const Timer& timer = awaitExpiry();
        timer.mCallback(timer.mArgument);
    }
};

void runTimerTask(void* /*unused*/) {
    for (;;) {
        TimerTask::serveNextExpiry();
    }
}

bool releaseDueTimers() {
    const bool release = TimerTask::dueTimer() != nullptr && !TimerTask::timersDue.waiters.empty();
    if (release) {
        scheduler::wakeAll(TimerTask::timersDue, Error::None);
    }
    return release;
}

bool anyTimerRuns() {
    return !TimerTask::running.empty();
}

Timer::~Timer() {
    const soc::InterruptMask masked;
    stop();
    while (TimerTask::inCallback == this && os::isRunning() && currentTask() != &kernelTask(KernelTask::Timer)) {
        delay(1);
        // The callback may have started it again.
        stop();
    }
}

void Timer::start(Mode mode, std::uint64_t timerTicks) {
    const soc::InterruptMask masked;
    stop();
    const std::uint64_t ticks = timerTicks * kTicksPerTimerTick;
    mPeriod = mode == Mode::Periodic ? ticks : 0;
    TimerTask::arm(*this, TimerTask::lastTimerTick() + ticks);
}

void Timer::stop() {
    const soc::InterruptMask masked;
    if (mRunning) {
        TimerTask::running.remove(*this);
        mRunning = false;
    }
}

bool Timer::isRunning() const {
    const soc::InterruptMask masked;
    return mRunning;
}

}  // namespace os
