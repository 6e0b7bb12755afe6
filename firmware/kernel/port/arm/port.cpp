#include "kernel/port.h"

#include <new>

#include "kernel/port/arm/exception.h"
#include "kernel/scheduler.h"
#include "soc/global_timer.h"

namespace os {
namespace {

constexpr std::size_t kInterruptStackWords = 128 * 1024 / sizeof(StackWord);
constexpr std::uintptr_t kStackAlignment = 8;
// A task that has come this near to the end of its stack counts as having overflowed it.
constexpr std::size_t kWatermarkWords = 10;

constexpr std::uint32_t kSupervisorMode = 0x13;
constexpr std::uint32_t kThumbState = 1U << 5;
constexpr std::uint32_t kVfpEnabled = 1U << 30;
// Tasks compute as IEEE 754 has it. With flush-to-zero, subnormal numbers would be printed and read as 0.
constexpr std::uint32_t kIeeeArithmetic = 0;

alignas(kStackAlignment) std::array<StackWord, kInterruptStackWords> handlerStack;
Task* runningTask = nullptr;

void checkStack(Task& task) {
    const StackWord& watermark = task.options.stack[kWatermarkWords];
    if ((task.context <= &watermark || watermark != kStackFill) && hooks().stackOverflowed != nullptr) {
        hooks().stackOverflowed(task);
    }
}

void switchOut(Task& task, std::uint64_t now) {
    checkStack(task);
    task.statistics.cyclesOfLastRun = now - task.statistics.cyclesAtSwitchIn;
    task.statistics.cyclesTotal += task.statistics.cyclesOfLastRun;
}

ExceptionFrame* switchIn(Task& task, std::uint64_t now) {
    runningTask = &task;
    ++task.statistics.contextSwitches;
    task.statistics.cyclesAtSwitchIn = now;
    if (task.options.hasLocalStorage && hooks().taskSwitched != nullptr) {
        hooks().taskSwitched(task);
    }
    return static_cast<ExceptionFrame*>(task.context);
}

}  // namespace

// Shared with context.S.
extern "C" {

unsigned osInterruptNesting = 0;
StackWord* osInterruptStackTop = handlerStack.end();

[[noreturn]] void osResume(ExceptionFrame* frame);
void osSwitchTasks();

// Takes the frame of the running task, and answers the frame of the task to run.
ExceptionFrame* osSelectTask(ExceptionFrame* frame) {
    runningTask->context = frame;
    Task* next = scheduler::mostUrgentTask();
    if (next == runningTask) {
        return frame;
    }
    const std::uint64_t now = soc::globalTimerCount();
    switchOut(*runningTask, now);
    return switchIn(*next, now);
}

ExceptionFrame* osHandleException(Exception exception, ExceptionFrame* frame) {
    if (++osInterruptNesting == 1 && runningTask != nullptr) {
        runningTask->context = frame;
    }
    OS_CPU_ExceptHndlr(exception, frame);
    return --osInterruptNesting == 0 && isRunning() ? osSelectTask(frame) : frame;
}
}

Task* currentTask() {
    return runningTask;
}

unsigned interruptNesting() {
    return osInterruptNesting;
}

std::span<const StackWord> interruptStack() {
    return handlerStack;
}

namespace port {

void prepareTask(Task& task) {
    const auto stack = task.options.stack;
    const std::uintptr_t top = reinterpret_cast<std::uintptr_t>(stack.data() + stack.size()) & ~(kStackAlignment - 1);
    const auto entry = reinterpret_cast<std::uint32_t>(&runTask);

    auto* frame = new (reinterpret_cast<void*>(top - sizeof(ExceptionFrame))) ExceptionFrame{};
    frame->fpexc = kVfpEnabled;
    frame->fpscr = kIeeeArithmetic;
    frame->spsr = kSupervisorMode | ((entry & 1) != 0 ? kThumbState : 0);
    frame->r[0] = reinterpret_cast<std::uint32_t>(&task);
    frame->pc = entry & ~1U;
    task.context = frame;
}

// With one core, every other task is off the processor, and the scheduler's lists say all that there is to know.
void stopTask(Task& /*task*/) {}
void endTask(Task& /*task*/) {}
void taskBecameReady(Task& /*task*/) {}

void startFirstTask() {
    osResume(switchIn(*scheduler::mostUrgentTask(), soc::globalTimerCount()));
}

void switchTasks() {
    osSwitchTasks();
}

void idle(void* /*unused*/) {
    for (;;) {
        asm volatile("dsb\n wfi");
    }
}

}  // namespace port
}  // namespace os
