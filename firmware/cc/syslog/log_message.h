// One line of the log: as a reusable slot of the store, and as the copy that a reader takes away.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <streambuf>
#include <string>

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

// Appends to a string as far as the room reserved at construction goes, and drops the rest.
class streambuf_trunc_string final : public std::streambuf {
public:
    streambuf_trunc_string(std::string& text, std::size_t limit);

private:
    int_type overflow(int_type character) override;
    std::streamsize xsputn(const char* characters, std::streamsize count) override;

    std::string& mText;
    std::size_t mLimit;
};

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

    streambuf_trunc_string buffer{text, kMaxTextLength};
    std::ostream stream{&buffer};
};

}  // namespace cc::syslog
