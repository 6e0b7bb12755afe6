#include "cc/syslog/drop_report.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <string_view>
#include <utility>

namespace cc::syslog {

DropReport::Line::~Line() {
    if (mLine && mUnlogged != 0) {
        // Without allocating, as the rest of a line is written.
        static constexpr std::string_view kStart = " (and ";
        static constexpr std::string_view kEnd = " more since the last such line)";
        std::array<char, kStart.size() + std::numeric_limits<std::uint32_t>::digits10 + 1 + kEnd.size()> ending{};
        char* const digits = std::copy(kStart.begin(), kStart.end(), ending.begin());
        char* const end = std::to_chars(digits, ending.end(), mUnlogged).ptr;
        mLine.endWith(
            {ending.data(), static_cast<std::size_t>(std::copy(kEnd.begin(), kEnd.end(), end) - ending.data())});
    }
}

DropReport::Line DropReport::note(ILogger& logger, Level level) {
    ++mTotal;
    const std::chrono::microseconds now = mClock();
    if (mLastLine && now - *mLastLine < mPeriod) {
        ++mUnlogged;
        return {LineLogger{}, 0};
    }
    mLastLine = now;
    return {logger.makeLine(level), std::exchange(mUnlogged, 0)};
}

}  // namespace cc::syslog
