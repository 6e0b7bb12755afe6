// The count-down timers that each Cortex-A9 core has beside it: the private timer, and the private watchdog, which is
// a timer of the same layout until it is switched to its watchdog mode. Both count at soc::kTimerHz.
#pragma once

#include <cstdint>

#include "soc/register.h"

namespace soc {

class PrivateTimer {
public:
    static constexpr std::uint32_t kEnable = bit(0);
    static constexpr std::uint32_t kAutoReload = bit(1);
    static constexpr std::uint32_t kInterruptEnable = bit(2);
    // In the interrupt status; written to clear it.
    static constexpr std::uint32_t kEvent = bit(0);

    constexpr PrivateTimer(std::uint32_t base, std::uint32_t interrupt)
        : load(base),
          control(base + kControlOffset),
          interruptStatus(base + kInterruptStatusOffset),
          interruptId(interrupt) {}

    Register load;
    Register control;
    Register interruptStatus;
    std::uint32_t interruptId;

private:
    static constexpr std::uint32_t kControlOffset = 0x08;
    static constexpr std::uint32_t kInterruptStatusOffset = 0x0C;
};

constexpr PrivateTimer kPrivateTimer(0xF8F00600, 29);
constexpr PrivateTimer kPrivateWatchdog(0xF8F00620, 30);

}  // namespace soc
