// What the kernel needs of a port, besides `currentTask`. All but `idle` are called with interrupts masked.
#pragma once

#include "kernel/task.h"

namespace os::port {

// Arranges that the task begins in `runTask`.
void prepareTask(Task& task);
// Returns once the task is off the processor, unless it is the caller.
void stopTask(Task& task);
// The task will never be scheduled again.
void endTask(Task& task);
void taskBecameReady(Task& task);

void startFirstTask();
// Returns when it is the calling task's turn again.
void switchTasks();

// The body of the idle task.
void idle(void* unused);

// The kernel's, for the port to call.
void runTask(Task& task);

}  // namespace os::port
