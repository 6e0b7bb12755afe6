// Natively every thread is "core 0", and masking interrupts takes one process-wide lock.
#pragma once

#include <atomic>

namespace soc {

using InterruptState = bool;

unsigned coreId();
InterruptState maskInterrupts();
void restoreInterrupts(InterruptState wasMasked);

inline void unmaskInterrupts() {
    restoreInterrupts(false);
}

inline void dataBarrier() {
    std::atomic_signal_fence(std::memory_order_seq_cst);
}

void sendEvent();
void waitForEvent();

}  // namespace soc
