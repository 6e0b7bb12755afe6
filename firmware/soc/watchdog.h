// The registers of the system watchdog: a 24-bit counter behind a prescaler, which acts when it reaches zero.
#pragma once

#include <cstdint>

namespace soc::watchdog {

constexpr std::uint32_t kClockHz = 108'333'336;

// A restart loads the reset value into the counter's upper 12 bits.
constexpr unsigned kResetValueShift = 12;
constexpr std::uint32_t kMaxResetValue = 0xFFF;

enum class Prescaler : std::uint32_t { By8, By64, By512, By4096 };

constexpr std::uint32_t divisor(Prescaler prescaler) {
    return 8U << (3 * static_cast<std::uint32_t>(prescaler));
}

void setEnabled(bool enabled);
void setResetOutput(bool enabled);
void setInterruptOutput(bool enabled);
void setPeriod(Prescaler prescaler, std::uint32_t resetValue);
void restart();

}  // namespace soc::watchdog
