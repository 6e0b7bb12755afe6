// Every change of a task's state. Inside the kernel only, and always with interrupts masked.
#pragma once

#include "kernel/kernel.h"
#include "kernel/wait_queue.h"

namespace os::scheduler {

void admit(Task& task);
void withdraw(Task& task);

// Why the caller may not block, if so.
[[nodiscard]] Error checkBlockingAllowed();
// Blocks the running task on the queue (or on time alone), and answers the result that it was woken with.
Error block(WaitQueue* queue, Ticks timeout);
void wake(Task& task, Error result);
void wakeAll(WaitQueue& queue, Error result);

// Recomputes the priority that the task inherits, and that of the owners which it waits for.
void updatePriority(Task* task);

// Gives the core to the most urgent task. In an interrupt handler that happens when the last handler returns.
void reschedule();
// Null when no task is ready.
Task* mostUrgentTask();
void chargeTimeSlice(Task& task);

// The blocked task whose time-out comes first, or null.
Task* nextTimeout();

}  // namespace os::scheduler
