// Tasks, with their registers and local storage.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "kernel/error.h"
#include "kernel/list.h"

namespace os {

// 0 is the most urgent. The two most and the two least urgent levels are the kernel's own.
using Priority = std::uint8_t;
constexpr Priority kPriorityLevels = 16;
constexpr Priority kFirstApplicationPriority = 2;
constexpr Priority kLastApplicationPriority = 13;

// One tick is a millisecond.
using Ticks = std::uint32_t;
constexpr Ticks kForever = 0;
constexpr Ticks kTimeSlice = 10;

using StackWord = std::uint32_t;
constexpr StackWord kStackFill = 0xCCCCCCCC;

constexpr unsigned kTaskRegisters = 10;
constexpr unsigned kLocalSlots = 4;

enum class TaskState : std::uint8_t { Ready = 0, Delayed = 1, Pending = 2, PendingWithTimeout = 3, Deleted = 255 };

struct TaskOptions {
    const char* name = nullptr;
    void (*entry)(void* argument) = nullptr;
    void* argument = nullptr;
    Priority priority = kLastApplicationPriority;
    std::span<StackWord> stack;
    // The creator's own record of the task.
    void* extension = nullptr;
    bool hasLocalStorage = true;
};

// Cycles are counts of the global timer, and usage is in hundredths of a percent.
struct TaskStatistics {
    std::uint32_t usage = 0;
    std::uint32_t maxUsage = 0;
    std::uint32_t contextSwitches = 0;
    std::uint64_t cyclesOfLastRun = 0;
    std::uint64_t cyclesAtSwitchIn = 0;
    std::uint64_t cyclesTotal = 0;
    std::uint64_t cyclesTotalAtSample = 0;
    Ticks pendTime = 0;
    Ticks maxPendTime = 0;
};

class Mutex;
struct WaitQueue;

// Only the kernel changes this record. Others read it with the scheduler locked.
struct Task {
    TaskOptions options;
    // The port's: on ARM the saved stack pointer.
    void* context = nullptr;
    TaskState state = TaskState::Deleted;
    // The priority of the options, or a more urgent one that is inherited.
    Priority priority = 0;
    Ticks sliceLeft = kTimeSlice;

    WaitQueue* waitingOn = nullptr;
    Error waitResult = Error::None;
    std::uint64_t wakeTime = 0;
    Mutex* firstOwnedMutex = nullptr;

    std::array<std::uintptr_t, kTaskRegisters> registers{};
    std::array<void*, kLocalSlots> localSlots{};
    TaskStatistics statistics;

    // In a ready list or in a wait queue.
    Link<Task> queueLink;
    Link<Task> timeoutLink;
    Link<Task> allLink;
};

using TaskQueue = List<Task, &Task::queueLink>;
using TaskList = List<Task, &Task::allLink>;

// Record, stack and name must outlive the task, which ends when its entry returns or it is deleted.
void createTask(Task& task, const TaskOptions& options);
// Destructors on the task's stack do not run; its mutexes pass to their next waiters. Does nothing to an ended task.
[[nodiscard]] Error deleteTask(Task& task);
[[nodiscard]] bool hasEnded(const Task& task);

// Null before the kernel runs. In an interrupt handler, the interrupted task.
Task* currentTask();
// Walk it with the scheduler locked.
const TaskList& allTasks();

// The most that the task has ever had on its stack.
std::size_t stackWordsUsed(const Task& task);

// Registers and slots are handed out once and never taken back.
[[nodiscard]] std::optional<unsigned> allocateTaskRegister();
[[nodiscard]] Error allocateLocalSlot(unsigned& slot);
// A null task means the running one.
[[nodiscard]] Error getLocalValue(const Task* task, unsigned slot, void*& value);
[[nodiscard]] Error setLocalValue(Task* task, unsigned slot, void* value);

}  // namespace os
