#pragma once

#include <cstdio>

#include "soc/global_timer.h"

namespace test {

// Prints the label with the board time that the work took, in microseconds.
template <typename Work>
void timed(const char* label, Work work) {
    const auto start = soc::uptime();
    work();
    std::printf("%s: %ld\n", label, static_cast<long>((soc::uptime() - start).count()));
}

}  // namespace test
