// The heap's size as the sanitizer counts it, for tests that a workload leaves no growth behind.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <utility>

#include "cal/kernel/os.h"

// Part of the sanitizer runtime, whose header for it is not packaged with the compiler.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();  // NOLINT(bugprone-reserved-identifier)

namespace test {

// Bytes in use once every task has done what it can. The sanitizer's sum is wrong while the host thread of an ended
// task goes away, so it must also stand still for a while.
inline std::size_t heapInUse() {
    constexpr int kSteadyReadings = 20;
    constexpr useconds_t kBetweenReadings = 5000;
    threadSleep(1);
    std::size_t bytes = 0;
    for (int unchanged = 0; unchanged < kSteadyReadings; usleep(kBetweenReadings)) {
        const std::size_t now = __sanitizer_get_current_allocated_bytes();
        unchanged = now == std::exchange(bytes, now) ? unchanged + 1 : 0;
    }
    return bytes;
}

}  // namespace test
