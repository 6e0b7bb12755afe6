// The free-running 64-bit time base of the whole system. It needs neither the kernel nor interrupts.
#pragma once

#include <chrono>
#include <cstdint>

namespace soc {

// The global timer and the cores' private timers count at half the core clock.
constexpr std::uint32_t kTimerHz = 325'000'000;
constexpr std::uint32_t kTimerCountsPerMicrosecond = kTimerHz / 1'000'000;

std::uint64_t globalTimerCount();

inline std::chrono::microseconds uptime() {
    return std::chrono::microseconds(globalTimerCount() / kTimerCountsPerMicrosecond);
}

// Spins without giving up the core.
void busyWait(std::chrono::microseconds duration);

// Spins until `done` answers true. False when `limit` passed first.
template <typename Condition>
[[nodiscard]] bool pollUntil(std::chrono::microseconds limit, Condition done) {
    const std::uint64_t end = globalTimerCount() + limit.count() * kTimerCountsPerMicrosecond;
    while (globalTimerCount() < end) {
        if (done()) {
            return true;
        }
    }
    // The task may have been preempted for the whole time.
    return done();
}

}  // namespace soc
