#pragma once

#include <cstdint>

// Runs core 0's private timer as the kernel's tick, at that rate, until the next reset. After `gicInit`.
void tickInit(std::uint32_t hertz);

// Stops the tick for good: no task is switched by time, and no kernel timer runs, until the next reset. The handoff
// calls it.
extern "C" void tickStop();
