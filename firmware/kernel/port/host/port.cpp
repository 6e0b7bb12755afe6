// Each task is a thread that runs whenever the task is ready. The last task to block moves the clock.
#include "kernel/port.h"

#include <condition_variable>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

#include "kernel/own_tasks.h"
#include "kernel/scheduler.h"
#include "soc/port/host/host_soc.h"

namespace os {
namespace {

// Outlives the task's record, which its owner may free as soon as the task has ended.
struct Thread : std::enable_shared_from_this<Thread> {
    std::condition_variable changed;
    std::jmp_buf exit{};
    bool parked = true;
    bool stopRequested = false;
    bool ended = false;
};

thread_local Task* thisTask = nullptr;
// Not an owner: the C library's record of a thread-local destructor looks like a leak while its thread ends.
thread_local Thread* thisThread = nullptr;

Thread& threadOf(const Task& task) {
    return *static_cast<Thread*>(task.context);
}

[[noreturn]] void reportDeadlock() {
    std::fputs("kernel: every task waits for ever\n", stderr);
    for (const Task& task : allTasks()) {
        if (task.waitingOn != nullptr) {
            std::fprintf(stderr, "  \"%s\" on \"%s\"\n", task.options.name, task.waitingOn->name);
        }
    }
    std::abort();
}

// As on the board, the timers of a tick have run before the tasks that time out on it go on.
void passTimeUntilATaskIsReady() {
    while (scheduler::mostUrgentTask() == nullptr && !releaseDueTimers() && !releaseDueTimeouts()) {
        if (scheduler::nextTimeout() == nullptr && !anyTimerRuns()) {
            reportDeadlock();
        }
        soc::host::advanceClock(std::chrono::milliseconds(1));
        countTick();
    }
}

void awaitTurn() {
    Thread& self = *thisThread;
    self.parked = true;
    if (self.stopRequested) {
        self.changed.notify_all();
    }
    while (!self.ended && (!isRunning() || self.stopRequested || thisTask->state != TaskState::Ready)) {
        soc::host::waitUnmasked(self.changed);
    }
    if (self.ended) {
        // A deleted task does not unwind on the board either.
        std::longjmp(self.exit, 1);
    }
    self.parked = false;
}

void runThread(Task* task, const std::shared_ptr<Thread>& thread) {
    thisTask = task;
    thisThread = thread.get();
    if (setjmp(thread->exit) == 0) {
        soc::maskInterrupts();
        awaitTurn();
        soc::unmaskInterrupts();
        port::runTask(*task);
    }
    soc::unmaskInterrupts();
}

}  // namespace

Task* currentTask() {
    return thisTask;
}

unsigned interruptNesting() {
    return 0;
}

namespace port {

void prepareTask(Task& task) {
    auto thread = std::make_shared<Thread>();
    task.context = thread.get();
    if (task.options.entry == nullptr) {
        thisTask = &task;
        thread_local std::shared_ptr<Thread> adopted;
        adopted = thread;
        thisThread = thread.get();
    } else {
        std::thread(runThread, &task, thread).detach();
    }
}

void stopTask(Task& task) {
    if (&task == thisTask || task.state == TaskState::Deleted) {
        return;
    }
    const auto thread = threadOf(task).shared_from_this();
    thread->stopRequested = true;
    while (!thread->parked) {
        soc::host::waitUnmasked(thread->changed);
    }
}

void endTask(Task& task) {
    threadOf(task).ended = true;
    threadOf(task).changed.notify_all();
}

void taskBecameReady(Task& task) {
    threadOf(task).changed.notify_all();
}

void startFirstTask() {
    for (Task& task : allTasks()) {
        taskBecameReady(task);
    }
    awaitTurn();
}

void switchTasks() {
    passTimeUntilATaskIsReady();
    awaitTurn();
}

// There is nothing to idle on: the time passes in `switchTasks`.
void idle(void* /*unused*/) {
    WaitQueue never(WaitQueue::Kind::Semaphore, "nothing");
    const soc::InterruptMask masked;
    scheduler::block(&never, kForever);
}

}  // namespace port
}  // namespace os
