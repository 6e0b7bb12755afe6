/*
 * Prints the kernel's state as text when the program is going down: what was running, the ready
 * queues, each task with its stack, both cores' interrupt stacks and the heap's extent. exitDump
 * sets the order and passes one printer along to the helpers, whose print calls chain. The records
 * may be damaged by then, so names are checked byte by byte, list walks are bounded and a task's
 * stack pointer is clamped before its stack is read.
 */
#include "cal/cpudriver/kernel_debug_info.h"

#include <algorithm>
#include <array>

#include "board/memory_map.h"
#include "board/stack_snapshot.h"
#include "kernel/kernel.h"
#include "kernel/wait_queue.h"
#include "soc/register.h"

extern "C" void* _sbrk(std::ptrdiff_t increment);

namespace cal::kernel {
namespace {

using Printer = cpudriver::ExitInfoPrinter;

constexpr std::uint32_t kReadableOnchipEnd = 0x20100;
constexpr const char* kIndent = "    ";

bool isReadable(const char* byte) {
    return (byte >= __ps7_ddr_base_addr && byte < _heap_end) || soc::busAddress(byte) < kReadableOnchipEnd;
}

// A name in a damaged record must not cause a second exception.
const char* checked(const char* text) {
    // Each byte is tested before it is read, so a string that runs out of readable memory before
    // its zero byte is rejected whole, and a null pointer never enters the loop.
    for (const char* byte = text; text != nullptr && isReadable(byte); ++byte) {
        if (*byte == '\0') {
            return text;
        }
    }
    return "[string n/a]";
}

const char* nameOf(os::TaskState state) {
    // Without a default, compiler warnings can point out a state that is missing here; a damaged
    // value matches no case and gets the text after the switch.
    switch (state) {
        case os::TaskState::Ready: return "RDY";
        case os::TaskState::Delayed: return "DLY";
        case os::TaskState::Pending: return "PEND";
        case os::TaskState::PendingWithTimeout: return "PEND_TIMEOUT";
        case os::TaskState::Deleted: return "DELETED";
    }
    return "unknowm";
}

// On core 0, a count of 1 means that the exception struck a task, and 2 that it struck an
// interrupt handler.
bool core0IsInInterrupt() {
    // The exception that brought us here counts as one.
    return os::interruptNesting() > 1;
}

void printTaskName(Printer& out, const os::Task* task) {
    out.printNumber(soc::busAddress(task), 16)
        .print(" ")
        .print(checked(task != nullptr ? task->options.name : nullptr));
    out.newLine();
}

void printContext(Printer& out) {
    out.print("Intr nesting counter: ").print(os::interruptNesting()).newLine();
    out.print("current core: ").print(soc::coreId()).newLine();
    if (soc::coreId() != 0) {
        out.print("crashed while running interrupts on core ").print(soc::coreId()).newLine();
    } else if (core0IsInInterrupt()) {
        out.print("core0 interrupt context").newLine();
    }
    // The kernel's current task is the crashed code only if core 0 was outside interrupts;
    // otherwise it is merely the task that the kernel was running meanwhile.
    out.print(soc::coreId() != 0 || core0IsInInterrupt() ? "While OS is running thread: " : "Current thread: ");
    printTaskName(out, os::currentTask());
}

// Walks no further than the list's own count, in case its links have become a ring.
template <typename List, typename Visit>
void walk(Printer& out, const List& list, Visit visit) {
    auto task = list.begin();
    unsigned left = list.size();
    for (; task != list.end() && left > 0; ++task, --left) {
        visit(*task);
    }
    // With a count of 3, a ring leaves the loop with a task still in hand, and a chain of 2 leaves
    // it with 1 left over; both are reported.
    if (task != list.end() || left > 0) {
        out.print("Warning: count / list inconsistent").newLine();
    }
}

void printReadyTasks(Printer& out) {
    out.print("Ready threads, ordered:").newLine();
    for (os::Priority priority = 0; priority < os::kPriorityLevels; ++priority) {
        if (const os::TaskQueue& ready = os::readyTasks(priority); !ready.empty()) {
            out.print("- Pri ").print(priority).print(" sz ").print(ready.size()).newLine();
            walk(out, ready, [&out](const os::Task& task) { printTaskName(out.print("  - "), &task); });
        }
    }
}

void printState(Printer& out, const os::Task& task) {
    out.print(kIndent).print("Pri: ").print(task.priority);
    if (task.priority != task.options.priority) {
        out.print(" base ").print(task.options.priority);
    }
    out.print(", Status: ").print(static_cast<int>(task.state)).print(" ").print(nameOf(task.state));
    out.print(&task == os::currentTask() ? " [Currently active]" : "").newLine();
}

void printPendStatus(Printer& out, const os::WaitQueue* queue) {
    out.print(kIndent).print("Pend status:");
    if (queue != nullptr) {
        out.print(" pend on ").print(queue->kind == os::WaitQueue::Kind::Mutex ? "mutex " : "semaphore ");
        out.print(checked(queue->name));
        if (const os::Task* owner = queue->owner) {
            out.print(" (locked by ").print(owner->priority).print(" ").print(checked(owner->options.name)).print(")");
        }
    }
    out.newLine();
}

void printStatistics(Printer& out, const os::Task& task) {
    const os::TaskStatistics& statistics = task.statistics;
    out.print(kIndent).print("CPU usage: ").print(statistics.usage).print(", max: ").print(statistics.maxUsage);
    out.print(", context switches: ").print(statistics.contextSwitches);
    out.print(", cycles delta: ").print(statistics.cyclesOfLastRun);
    out.print(", cycles snapshot: ").print(statistics.cyclesAtSwitchIn);
    out.print(", cycles total: ").print(statistics.cyclesTotal);
    out.print(", cycles total snapshot: ").print(statistics.cyclesTotalAtSample);
    out.print(", pend time: ").print(statistics.pendTime).print(", max: ").print(statistics.maxPendTime);
    out.print(", ticks left/quanta: ").print(task.sliceLeft).print("/").print(os::kTimeSlice).newLine();
}

void printWords(Printer& out, const os::StackWord* first, const os::StackWord* end) {
    for (; first < end; ++first) {
        // Untouched fill words print as 0 to keep the dump short, so a 0 here may be either a real
        // zero or unused stack.
        out.printNumber(*first != os::kStackFill ? *first : 0, 16).print(" ");
    }
    out.newLine();
}

void printStack(Printer& out, const os::Task& task) {
    const auto stack = task.options.stack;
    out.print(kIndent)
        .print("Stack: sz ")
        .print(stack.size())
        .print(" used ")
        .print(os::stackWordsUsed(task))
        .newLine();
    out.print(kIndent).print("Stk: ").print(&task == os::currentTask() ? "(From Last known SP, because active) " : "");
    const os::StackWord* bottom = stack.data();
    // The stack grows downwards, so its live part runs from the saved pointer to the end: 1024
    // words with the pointer at word 1000 print 24. A pointer below the stack is raised to its
    // first word, and one beyond the end prints no words.
    printWords(out, std::max(static_cast<const os::StackWord*>(task.context), bottom), bottom + stack.size());
}

void printTasks(Printer& out) {
    out.print("Thread list: (size ").print(os::allTasks().size()).print(")").newLine();
    walk(out, os::allTasks(), [&out](const os::Task& task) {
        printTaskName(out, &task);
        printState(out, task);
        printPendStatus(out, task.waitingOn);
        printStatistics(out, task);
        printStack(out, task);
    });
}

void printInterruptStack(Printer& out, unsigned core, bool active) {
    constexpr std::array kTitles{"# core0 interrupt context", "# core1 interrupt context"};
    out.print(kTitles[core]).newLine();
    out.print(active ? "    Pri: -1, Status: 0 RDY [Currently active]" : "    Pri: -1, Status: UNKNOWN").newLine();
    const board::StackSnapshot& words = board::stackSnapshot(core);
    // Skips the unused low end only; zeros and fill after the first used word still print as 0. If
    // no word was used, the search gives the end and no words are printed.
    const auto isUsed = [](os::StackWord word) { return word != 0 && word != os::kStackFill; };
    printWords(out.print("    Stk: "), std::find_if(words.begin(), words.end(), isUsed), words.end());
}

void printHeap(Printer& out) {
    out.print("Malloc stats:").newLine();
    out.print("Max heap size = ").print(_heap_end - _heap_start);
    // An increment of 0 asks for the current break without moving it. The difference counts what
    // malloc has taken from the system, including blocks freed since.
    out.print("\n\rTotal space allocated from system = ").print(static_cast<char*>(_sbrk(0)) - _heap_start).newLine();
}

}  // namespace

void KernelDebugInfo::exitDump(Printer& out) {
    out.print("** Kernel").newLine();
    printContext(out);
    printReadyTasks(out);
    printTasks(out);
    printInterruptStack(out, 0, core0IsInInterrupt());
    printInterruptStack(out, 1, soc::coreId() == 1);
    out.print("** Kernel end: arm-none-eabi-addr2line -fCpe IMAGE.elf turns the stacks' code addresses into symbols");
    out.newLine().newLine();
    printHeap(out);
}

}  // namespace cal::kernel
