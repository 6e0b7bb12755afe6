#include "kernel/own_tasks.h"
#include "kernel/scheduler.h"
#include "soc/global_timer.h"

namespace os {
namespace {

std::uint64_t ticksSinceStart = 0;
constinit WaitQueue timeoutsDue(WaitQueue::Kind::Semaphore, "time-out due");

Task* dueTimeout() {
    Task* task = scheduler::nextTimeout();
    return task != nullptr && task->wakeTime <= ticksSinceStart ? task : nullptr;
}

}  // namespace

void countTick() {
    ++ticksSinceStart;
}

bool releaseDueTimeouts() {
    const bool release = dueTimeout() != nullptr && !timeoutsDue.waiters.empty();
    if (release) {
        scheduler::wakeAll(timeoutsDue, Error::None);
    }
    return release;
}

void tick() {
    const soc::InterruptMask masked;
    countTick();
    releaseDueTimeouts();
    releaseDueTimers();
    scheduler::chargeTimeSlice(*currentTask());
}

// Interrupts get in between two tasks, however many time out together.
void runTickTask(void* /*unused*/) {
    for (;;) {
        const soc::InterruptMask masked;
        if (Task* task = dueTimeout()) {
            scheduler::wake(*task, Error::Timeout);
        } else {
            scheduler::block(&timeoutsDue, kForever);
        }
    }
}

std::uint64_t tickCount() {
    const soc::InterruptMask masked;
    return ticksSinceStart;
}

void delay(Ticks ticks) {
    const soc::InterruptMask masked;
    if (scheduler::checkBlockingAllowed() != Error::None) {
        soc::busyWait(std::chrono::milliseconds(ticks));
    } else if (ticks > 0) {
        scheduler::block(nullptr, ticks);
    }
}

}  // namespace os
