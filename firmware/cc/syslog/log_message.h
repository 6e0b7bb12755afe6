// One line of the log: as a reusable slot of the store, and as the copy that a reader takes away.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "cc/text_stream.h"

namespace cc::syslog {

// 0 to 8, higher is more severe. A logger passes the lines whose level is at least its own.
using Level = std::int32_t;
constexpr Level kLevelInfo = 2;
constexpr Level kLevelWarning = 4;
constexpr Level kLevelError = 5;
constexpr Level kLevelOff = 9;
constexpr Level kLevelUseDefault = 10;

constexpr std::size_t kMaxTextLength = 132;
constexpr std::size_t kMaxNameLength = 60;

using TimeProvider = std::chrono::microseconds (*)();

struct LogLine {
    Level level = kLevelOff;
    std::string name;
    std::chrono::microseconds time{};
    std::string text;
};

struct LogMsg : LogLine {
    LogMsg();

    // Makes the slot as new, whatever the last writer did to its stream.
    void reset();

    // Never grows the text past the room reserved for it, and drops what does not fit.
    TextStream stream{text, kMaxTextLength};
};

}  // namespace cc::syslog
