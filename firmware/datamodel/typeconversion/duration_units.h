// The units of a duration text, in the order in which they are printed.
#pragma once

#include <cstdint>
#include <string_view>

#include "datamodel/typeconversion/types.h"

namespace typeConversion {

struct DurationUnit {
    std::string_view symbol;
    std::uint32_t milliseconds;
    std::uint32_t largestCount;
};

constexpr DurationUnit kDurationUnits[] = {
    {"d", kMillisecondsPerDay, 49},
    {"h", kSecondsPerHour* kMillisecondsPerSecond, 23},
    {"m", kSecondsPerMinute* kMillisecondsPerSecond, 59},
    {"s", kMillisecondsPerSecond, 59},
    {"ms", 1, 999},
};

}  // namespace typeConversion
