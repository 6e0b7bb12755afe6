#pragma once

#include "kernel/kernel.h"

namespace board {

// In an interrupt handler and on core 1 there is no task: nothing may block, use the heap or keep per-task data.
inline bool inIllegalContext() {
    return soc::coreId() != 0 || os::interruptNesting() != 0;
}

}  // namespace board
