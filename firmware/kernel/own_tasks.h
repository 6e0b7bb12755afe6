// The kernel's own tasks. Inside the kernel only.
#pragma once

#include "kernel/kernel.h"

namespace os {

void createOwnTask(KernelTask which);

void runTickTask(void* unused);
void runTimerTask(void* unused);
void runStatisticsTask(void* unused);

// The parts of a tick, each with interrupts masked. The last two wake their task when it has work, and say so.
void countTick();
bool releaseDueTimers();
bool releaseDueTimeouts();

[[nodiscard]] bool anyTimerRuns();

}  // namespace os
