// The elementary data types of a programmable controller. The codes are stored, in the EEPROM among other places.
#pragma once

#include <chrono>
#include <cstdint>

#include "cc/bytes.h"

namespace typeConversion {

enum class Type : std::uint32_t {
    NONE = 0,
    BOOL,
    SINT,
    INT,
    DINT,
    LINT,
    USINT,
    UINT,
    UDINT,
    ULINT,
    REAL,
    LREAL,
    TIME,
    DATE,
    TIME_OF_DAY,
    DATE_AND_TIME,
    STRING,
    BYTE,
    WORD,
    DWORD,
    LWORD,
    ANY,
};

// The outcome for a whole array: that of its worst element.
enum class Result : unsigned {
    Exact = 0,
    // Limited, cut or rounded to fit.
    Adjusted = 1,
    NotConvertible = 2,
    UndefinedDestination = 3,
    UndefinedSource = 4,
};

// Elements of the types that have no built-in counterpart. STRING is std::string and BYTE is std::byte.
using Time = std::chrono::duration<std::uint32_t, std::milli>;
using DateAndTime = std::chrono::time_point<std::chrono::system_clock, std::chrono::duration<std::uint32_t>>;
// Seconds since 1970, a whole number of days.
enum class Date : std::uint32_t {};
// Milliseconds since midnight, less than a day.
enum class TimeOfDay : std::uint32_t {};
enum class Word : std::uint16_t {};
enum class Dword : std::uint32_t {};
enum class Lword : std::uint64_t {};
// The raw little-endian bytes of a value.
using Any = cc::Bytes;

constexpr std::uint32_t kSecondsPerMinute = 60;
constexpr std::uint32_t kSecondsPerHour = 60 * kSecondsPerMinute;
constexpr std::uint32_t kSecondsPerDay = 24 * kSecondsPerHour;
constexpr std::uint32_t kMillisecondsPerSecond = 1000;
constexpr std::uint32_t kMillisecondsPerDay = kSecondsPerDay * kMillisecondsPerSecond;

}  // namespace typeConversion
