#include "kernel/task.h"

#include <algorithm>

#include "kernel/mutex.h"
#include "kernel/port.h"
#include "kernel/scheduler.h"

namespace os {
namespace {

constinit TaskList tasks;
unsigned registersHandedOut = 0;
unsigned slotsHandedOut = 0;

Error checkLocalSlot(const Task* task, unsigned slot) {
    if (slot >= slotsHandedOut) {
        return Error::InvalidSlot;
    }
    if (task == nullptr) {
        return Error::NotRunning;
    }
    return task->options.hasLocalStorage ? Error::None : Error::NoLocalStorage;
}

void releaseLocalStorage(Task& task) {
    if (task.options.hasLocalStorage && hooks().taskDeleted != nullptr) {
        hooks().taskDeleted(task);
    }
}

void retire(Task& task) {
    scheduler::withdraw(task);
    Mutex::releaseAllOf(task);
    tasks.remove(task);
    port::endTask(task);
    scheduler::reschedule();
}

}  // namespace

void createTask(Task& task, const TaskOptions& options) {
    task = {};
    task.options = options;
    task.priority = options.priority;
    std::fill(options.stack.begin(), options.stack.end(), kStackFill);
    if (options.hasLocalStorage && hooks().taskCreated != nullptr) {
        hooks().taskCreated(task);
    }

    const soc::InterruptMask masked;
    port::prepareTask(task);
    tasks.pushBack(task);
    scheduler::admit(task);
    scheduler::reschedule();
}

Error deleteTask(Task& task) {
    if (interruptNesting() > 0) {
        return Error::InInterrupt;
    }
    if (task.options.priority < kFirstApplicationPriority || task.options.priority > kLastApplicationPriority) {
        return Error::KernelTask;
    }
    // The hook may block on the heap, so a task that ends itself calls it first, and any other is stopped first.
    if (&task == currentTask()) {
        releaseLocalStorage(task);
    }
    {
        const soc::InterruptMask masked;
        port::stopTask(task);
        if (task.state == TaskState::Deleted) {
            return Error::None;
        }
        retire(task);
    }
    releaseLocalStorage(task);
    return Error::None;
}

void port::runTask(Task& task) {
    task.options.entry(task.options.argument);
    static_cast<void>(deleteTask(task));
}

bool hasEnded(const Task& task) {
    const soc::InterruptMask masked;
    return task.state == TaskState::Deleted;
}

const TaskList& allTasks() {
    return tasks;
}

std::size_t stackWordsUsed(const Task& task) {
    const auto stack = task.options.stack;
    return stack.end() - std::find_if(stack.begin(), stack.end(), [](StackWord word) { return word != kStackFill; });
}

std::optional<unsigned> allocateTaskRegister() {
    const soc::InterruptMask masked;
    if (registersHandedOut == kTaskRegisters) {
        return std::nullopt;
    }
    return registersHandedOut++;
}

Error allocateLocalSlot(unsigned& slot) {
    const soc::InterruptMask masked;
    if (slotsHandedOut == kLocalSlots) {
        return Error::NoSlotLeft;
    }
    slot = slotsHandedOut++;
    return Error::None;
}

Error getLocalValue(const Task* task, unsigned slot, void*& value) {
    const soc::InterruptMask masked;
    task = task != nullptr ? task : currentTask();
    const Error error = checkLocalSlot(task, slot);
    value = error == Error::None ? task->localSlots[slot] : nullptr;
    return error;
}

Error setLocalValue(Task* task, unsigned slot, void* value) {
    const soc::InterruptMask masked;
    task = task != nullptr ? task : currentTask();
    const Error error = checkLocalSlot(task, slot);
    if (error == Error::None) {
        task->localSlots[slot] = value;
    }
    return error;
}

}  // namespace os
