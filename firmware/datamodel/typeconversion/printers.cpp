#include "datamodel/typeconversion/printers.h"

#include <chrono>
#include <cinttypes>
#include <string>

#include "cc/text.h"
#include "datamodel/typeconversion/duration_units.h"

namespace typeConversion {
namespace {

std::string dateText(std::uint32_t seconds) {
    const std::chrono::year_month_day date(std::chrono::sys_days(std::chrono::days(seconds / kSecondsPerDay)));
    return cc::format("%d-%02u-%02u", static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                      static_cast<unsigned>(date.day()));
}

std::string clockText(std::uint32_t seconds) {
    return cc::format("%02" PRIu32 ":%02" PRIu32 ":%02" PRIu32, seconds % kSecondsPerDay / kSecondsPerHour,
                      seconds % kSecondsPerHour / kSecondsPerMinute, seconds % kSecondsPerMinute);
}

std::ostream& write(std::ostream& stream, const std::string& text) {
    return stream.write(text.data(), static_cast<std::streamsize>(text.size()));
}

std::ostream& refuse(std::ostream& stream) {
    stream.setstate(std::ios::failbit);
    return stream;
}

}  // namespace

std::ostream& printTime(std::ostream& stream, std::uint32_t milliseconds) {
    std::string text;
    for (const DurationUnit& unit : kDurationUnits) {
        if (milliseconds >= unit.milliseconds) {
            text.append(std::to_string(milliseconds / unit.milliseconds)).append(unit.symbol);
            milliseconds %= unit.milliseconds;
        }
    }
    return write(stream, text.empty() ? "0ms" : text);
}

std::ostream& printTimeOfDay(std::ostream& stream, std::uint32_t milliseconds) {
    if (milliseconds >= kMillisecondsPerDay) {
        return refuse(stream);
    }
    return write(stream, clockText(milliseconds / kMillisecondsPerSecond) +
                             cc::format(".%03" PRIu32, milliseconds % kMillisecondsPerSecond));
}

std::ostream& printDate(std::ostream& stream, std::uint32_t secondsSince1970) {
    return secondsSince1970 % kSecondsPerDay == 0 ? write(stream, dateText(secondsSince1970)) : refuse(stream);
}

std::ostream& printDateAndTime(std::ostream& stream, std::uint32_t secondsSince1970) {
    return write(stream, dateText(secondsSince1970) + '-' + clockText(secondsSince1970));
}

std::ostream& printAny(std::ostream& stream, cc::ByteView bytes) {
    return write(stream, cc::toHex(bytes, cc::LetterCase::Upper));
}

}  // namespace typeConversion
