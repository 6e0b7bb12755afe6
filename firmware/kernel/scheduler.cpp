#include "kernel/scheduler.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>

#include "kernel/mutex.h"
#include "kernel/port.h"

namespace os {
namespace {

std::atomic<bool> running{false};

// The running task stays at the front of its list. Bit n of `readyPriorities` says that list n is not empty.
constinit std::array<TaskQueue, kPriorityLevels> readyLists;
std::uint32_t readyPriorities = 0;

constinit List<Task, &Task::timeoutLink> timeouts;

void enterReadyList(Task& task, bool atFront) {
    TaskQueue& list = readyLists[task.priority];
    atFront ? list.pushFront(task) : list.pushBack(task);
    readyPriorities |= 1U << task.priority;
}

void leaveReadyList(Task& task) {
    readyLists[task.priority].remove(task);
    if (readyLists[task.priority].empty()) {
        readyPriorities &= ~(1U << task.priority);
    }
}

void stopWaiting(Task& task) {
    if (task.state == TaskState::Delayed || task.state == TaskState::PendingWithTimeout) {
        timeouts.remove(task);
    }
    if (WaitQueue* queue = task.waitingOn) {
        queue->waiters.remove(task);
        task.waitingOn = nullptr;
        scheduler::updatePriority(queue->owner);
    }
}

void setPriority(Task& task, Priority priority) {
    if (task.state == TaskState::Ready) {
        leaveReadyList(task);
        task.priority = priority;
        enterReadyList(task, &task == currentTask());
        return;
    }
    task.priority = priority;
    if (task.waitingOn != nullptr) {
        task.waitingOn->waiters.remove(task);
        task.waitingOn->waiters.insertSorted(task, &Task::priority);
    }
}

}  // namespace

void start() {
    const soc::InterruptMask masked;
    running = true;
    port::startFirstTask();
}

void freeze() {
    running = false;
}

bool isRunning() {
    return running.load(std::memory_order_relaxed);
}

const TaskQueue& readyTasks(Priority priority) {
    return readyLists[priority];
}

namespace scheduler {

void admit(Task& task) {
    task.state = TaskState::Ready;
    task.sliceLeft = kTimeSlice;
    enterReadyList(task, false);
    port::taskBecameReady(task);
}

void withdraw(Task& task) {
    if (task.state == TaskState::Ready) {
        leaveReadyList(task);
    } else {
        stopWaiting(task);
    }
    task.state = TaskState::Deleted;
}

Error checkBlockingAllowed() {
    if (!isRunning() || currentTask() == nullptr) {
        return Error::NotRunning;
    }
    return interruptNesting() > 0 ? Error::InInterrupt : Error::None;
}

Error block(WaitQueue* queue, Ticks timeout) {
    Task& task = *currentTask();
    const std::uint64_t since = tickCount();
    leaveReadyList(task);
    task.state = queue == nullptr      ? TaskState::Delayed
                 : timeout == kForever ? TaskState::Pending
                                       : TaskState::PendingWithTimeout;
    if (task.state != TaskState::Pending) {
        task.wakeTime = since + timeout;
        timeouts.insertSorted(task, &Task::wakeTime);
    }
    if (queue != nullptr) {
        task.waitingOn = queue;
        queue->waiters.insertSorted(task, &Task::priority);
        updatePriority(queue->owner);
    }

    // The queue may be gone when this returns.
    port::switchTasks();

    task.statistics.pendTime = static_cast<Ticks>(tickCount() - since);
    task.statistics.maxPendTime = std::max(task.statistics.maxPendTime, task.statistics.pendTime);
    return task.waitResult;
}

void wake(Task& task, Error result) {
    stopWaiting(task);
    task.waitResult = result;
    admit(task);
}

void wakeAll(WaitQueue& queue, Error result) {
    while (Task* waiter = queue.waiters.front()) {
        wake(*waiter, result);
    }
}

void updatePriority(Task* task) {
    while (task != nullptr) {
        const Priority priority = Mutex::priorityDueTo(*task);
        if (priority == task->priority) {
            return;
        }
        setPriority(*task, priority);
        task = task->waitingOn != nullptr ? task->waitingOn->owner : nullptr;
    }
}

void reschedule() {
    if (checkBlockingAllowed() == Error::None && mostUrgentTask() != currentTask()) {
        port::switchTasks();
    }
}

Task* mostUrgentTask() {
    return readyPriorities != 0 ? readyLists[std::countr_zero(readyPriorities)].front() : nullptr;
}

void chargeTimeSlice(Task& task) {
    if (task.state == TaskState::Ready && --task.sliceLeft == 0) {
        leaveReadyList(task);
        admit(task);
    }
}

Task* nextTimeout() {
    return timeouts.front();
}

}  // namespace scheduler
}  // namespace os
