// Starting and stopping the kernel, and its sense of time.
#pragma once

#include <cstdint>

#include "kernel/task.h"
#include "soc/cpu.h"

namespace os {

// Any of them may be null. The first three are called only for tasks with local storage.
struct Hooks {
    void (*taskCreated)(Task& task) = nullptr;
    // May block, and may be called twice for a task that is deleted while it ends itself.
    void (*taskDeleted)(Task& task) = nullptr;
    // With interrupts masked, for the incoming task.
    void (*taskSwitched)(Task& task) = nullptr;
    // Must not return.
    void (*stackOverflowed)(Task& task) = nullptr;
};

// Creates the kernel's own tasks.
void init(const Hooks& hooks);
const Hooks& hooks();

// Runs the most urgent task. On the board it does not return; natively the caller goes on as the task without entry.
void start();
// For the fatal stop: from now on the caller is the only thread of control.
void freeze();
// Between `start` and `freeze`.
[[nodiscard]] bool isRunning();

// 0 in a task, 1 in an exception handler, more when handlers have nested.
unsigned interruptNesting();

constexpr std::uint32_t kTickHz = 1000;
// Called by the tick interrupt.
void tick();
std::uint64_t tickCount();
// Until the `ticks`th tick from now.
void delay(Ticks ticks);

// Starts the task that works out each task's share of the core.
void startStatistics();

enum class KernelTask { Tick, Timer, Statistics, Idle };
const Task& kernelTask(KernelTask which);
const char* kernelTaskName(KernelTask which);
// The ready tasks of one priority, in the order in which they will run.
const TaskQueue& readyTasks(Priority priority);

// Keeps other tasks off the core for a short scope in which the holder does not block.
using SchedulerLock = soc::InterruptMask;

}  // namespace os
