// The system-level control registers: clocks, resets and pin multiplexing. They ignore writes while they are locked.
#pragma once

#include <cstdint>

#include "soc/cpu.h"
#include "soc/register.h"

namespace soc::slcr {

constexpr Register at(std::uint32_t offset) {
    return Register(0xF8000000 + offset);
}

constexpr Register kWatchdogClockSelect = at(0x304);

constexpr Register mioPin(unsigned pin) {
    return at(0x700)[pin];
}

struct MioPin {
    static constexpr std::uint32_t kGpio = 0;
    static constexpr std::uint32_t kWatchdogReset = 3 << 5;
    static constexpr std::uint32_t kLvcmos33 = 3 << 9;
};

// Unlocks the registers for a short scope. Interrupts are masked meanwhile, so that no other task relocks them.
class Unlocked {
public:
    Unlocked();
    ~Unlocked();

private:
    InterruptMask mMask;
};

}  // namespace soc::slcr
