#include "datamodel/typeconversion/printers.h"

#include <chrono>
#include <cinttypes>

#include "cc/text.h"
#include "datamodel/typeconversion/duration_units.h"

namespace typeConversion {
namespace {

std::string calendarText(std::uint32_t seconds) {
    const std::chrono::year_month_day date(std::chrono::sys_days(std::chrono::days(seconds / kSecondsPerDay)));
    return cc::format("%d-%02u-%02u", static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                      static_cast<unsigned>(date.day()));
}

std::string clockText(std::uint32_t seconds) {
    return cc::format("%02" PRIu32 ":%02" PRIu32 ":%02" PRIu32, seconds % kSecondsPerDay / kSecondsPerHour,
                      seconds % kSecondsPerHour / kSecondsPerMinute, seconds % kSecondsPerMinute);
}

}  // namespace

std::string timeText(std::uint32_t milliseconds) {
    std::string text;
    for (const DurationUnit& unit : kDurationUnits) {
        if (milliseconds >= unit.milliseconds) {
            text.append(std::to_string(milliseconds / unit.milliseconds)).append(unit.symbol);
            milliseconds %= unit.milliseconds;
        }
    }
    return text.empty() ? "0ms" : text;
}

std::optional<std::string> timeOfDayText(std::uint32_t milliseconds) {
    if (milliseconds >= kMillisecondsPerDay) {
        return std::nullopt;
    }
    return clockText(milliseconds / kMillisecondsPerSecond) +
           cc::format(".%03" PRIu32, milliseconds % kMillisecondsPerSecond);
}

std::optional<std::string> dateText(std::uint32_t secondsSince1970) {
    if (secondsSince1970 % kSecondsPerDay != 0) {
        return std::nullopt;
    }
    return calendarText(secondsSince1970);
}

std::string dateAndTimeText(std::uint32_t secondsSince1970) {
    return calendarText(secondsSince1970) + '-' + clockText(secondsSince1970);
}

std::string anyText(cc::ByteView bytes) {
    return cc::toHex(bytes, cc::LetterCase::Upper);
}

}  // namespace typeConversion
