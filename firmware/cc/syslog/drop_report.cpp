/*
 * Limits the lines about one kind of drop to one per period and carries the number of the silent
 * ones over to the next line. `due` and `ending` do the counting, and `note` and `end` wrap their
 * answer in a `Line`, whose destructor appends the number.
 */
#include "cc/syslog/drop_report.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <string_view>
#include <utility>

namespace cc::syslog {
namespace {

// What a line says of the drops that it stands for besides its own.
constexpr std::string_view kMoreStart = " (and ";
constexpr std::string_view kMoreEnd = " more since the last such line)";
constexpr std::string_view kClosingStart = " (";
constexpr std::string_view kClosingEnd = " more since the last such line, and the count ends here)";

}  // namespace

// Runs before `mLine` itself is destroyed, which commits the text, so the ending still gets into
// the line. A line without a slot is left alone.
DropReport::Line::~Line() {
    if (mLine && mUnlogged != 0) {
        const std::string_view start = mClosing ? kClosingStart : kMoreStart;
        const std::string_view finish = mClosing ? kClosingEnd : kMoreEnd;
        // Without allocating, as the rest of a line is written.
        std::array<char, kMoreStart.size() + std::numeric_limits<std::uint32_t>::digits10 + 1 + kClosingEnd.size()>
            ending{};
        // The buffer adds up the longer start, the longer end and the ten digits of 4294967295, so
        // neither the copies nor `to_chars` can run out of room.
        char* const digits = std::copy(start.begin(), start.end(), ending.begin());
        char* const end = std::to_chars(digits, ending.end(), mUnlogged).ptr;
        mLine.endWith(
            {ending.data(), static_cast<std::size_t>(std::copy(finish.begin(), finish.end(), end) - ending.data())});
    }
}

DropReport::Line DropReport::note(ILogger& logger, Level level) {
    const std::optional<std::uint32_t> unlogged = due();
    return unlogged ? Line{logger.makeLine(level), *unlogged} : Line{LineLogger{}, 0};
}

DropReport::Line DropReport::end(ILogger& logger, Level level) {
    const std::optional<std::uint32_t> unlogged = ending();
    return unlogged ? Line{logger.makeLine(level), *unlogged, true} : Line{LineLogger{}, 0};
}

std::optional<std::uint32_t> DropReport::ending() {
    // Taking the count also clears it, so a second call without new drops answers nothing.
    const std::uint32_t unlogged = std::exchange(mUnlogged, 0);
    return unlogged != 0 ? std::optional(unlogged) : std::nullopt;
}

std::optional<std::uint32_t> DropReport::due() {
    ++mTotal;
    const std::chrono::microseconds now = mClock();
    // With a period of 1000 ms, drops at 0, 300, 900 and 1200 ms give a line with 0, two silent
    // counts, and a line with 2; the next period then runs from 1200. The first drop has no
    // `mLastLine` and is due whatever the clock says.
    if (mLastLine && now - *mLastLine < mPeriod) {
        ++mUnlogged;
        return std::nullopt;
    }
    mLastLine = now;
    return std::exchange(mUnlogged, 0);
}

std::string DropReport::unloggedText(std::uint32_t unlogged) {
    // Zero gives an empty text, so the result can be appended without a test.
    return unlogged == 0 ? std::string() : std::string(kMoreStart) + std::to_string(unlogged) + std::string(kMoreEnd);
}

std::string DropReport::closingText(std::uint32_t unlogged) {
    return std::string(kClosingStart) + std::to_string(unlogged) + std::string(kClosingEnd);
}

}  // namespace cc::syslog
