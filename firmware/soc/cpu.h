// The calling core: its number, its interrupt mask, barriers and events.
#pragma once

// Each port has: coreId, maskInterrupts (answers the state before), restoreInterrupts, unmaskInterrupts, dataBarrier,
// sendEvent and waitForEvent.
#include "cpu_port.h"

namespace soc {

// Masks IRQ and FIQ on this core for a scope. Nests.
class InterruptMask {
public:
    InterruptMask() : mBefore(maskInterrupts()) {}
    InterruptMask(const InterruptMask&) = delete;
    InterruptMask& operator=(const InterruptMask&) = delete;
    ~InterruptMask() { restoreInterrupts(mBefore); }

private:
    InterruptState mBefore;
};

}  // namespace soc
