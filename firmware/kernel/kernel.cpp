/*
 * Holds the kernel's own tasks with their stacks and options, and the installed hooks. All of it
 * is static, so nothing is allocated. init stores the hooks and creates three of the tasks; the
 * statistics task waits for startStatistics.
 */
#include "kernel/kernel.h"

#include <array>

#include "kernel/own_tasks.h"
#include "kernel/port.h"

namespace os {
namespace {

constexpr std::size_t kSmallStackWords = 1024;
// Timer callbacks are the application's code, and may throw and format.
constexpr std::size_t kTimerStackWords = 8192;

std::array<StackWord, kSmallStackWords> tickStack;
std::array<StackWord, kTimerStackWords> timerStack;
std::array<StackWord, kSmallStackWords> statisticsStack;
std::array<StackWord, kSmallStackWords> idleStack;

// Indexed by KernelTask, so the rows must keep the order of that enumeration. A smaller number is
// more urgent: the tick task has 0, and the idle task has the last level.
constexpr std::array<TaskOptions, 4> kOwnTasks{{
    {"uC/OS-III Tick Task", runTickTask, nullptr, 0, tickStack},
    {"uC/OS-III Timer Task", runTimerTask, nullptr, 1, timerStack},
    {"uC/OS-III Stat Task", runStatisticsTask, nullptr, kPriorityLevels - 2, statisticsStack},
    {"uC/OS-III Idle Task", port::idle, nullptr, kPriorityLevels - 1, idleStack},
}};

std::array<Task, kOwnTasks.size()> ownTasks;
// Initialised at compile time, so hooks() gives all null before init.
constinit Hooks installedHooks;

}  // namespace

void createOwnTask(KernelTask which) {
    const auto index = static_cast<std::size_t>(which);
    createTask(ownTasks[index], kOwnTasks[index]);
}

const Task& kernelTask(KernelTask which) {
    return ownTasks[static_cast<std::size_t>(which)];
}

const char* kernelTaskName(KernelTask which) {
    return kOwnTasks[static_cast<std::size_t>(which)].name;
}

void init(const Hooks& hooks) {
    // Stored first, so that the hooks are in place when the first task is created.
    installedHooks = hooks;
    createOwnTask(KernelTask::Tick);
    createOwnTask(KernelTask::Timer);
    createOwnTask(KernelTask::Idle);
}

const Hooks& hooks() {
    return installedHooks;
}

void startStatistics() {
    createOwnTask(KernelTask::Statistics);
}

}  // namespace os
