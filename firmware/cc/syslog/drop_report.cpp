#include "cc/syslog/drop_report.h"

#include <utility>

namespace cc::syslog {

DropReport::Line::~Line() {
    if (mLine) {
        mLine << unloggedText(mUnlogged);
    }
}

DropReport::Line DropReport::note(ILogger& logger, Level level) {
    const std::optional<std::uint32_t> unlogged = due();
    return unlogged ? Line{logger.makeLine(level), *unlogged} : Line{LineLogger{}, 0};
}

std::optional<std::uint32_t> DropReport::due() {
    ++mTotal;
    const std::chrono::microseconds now = mClock();
    if (mLastLine && now - *mLastLine < mPeriod) {
        ++mUnlogged;
        return std::nullopt;
    }
    mLastLine = now;
    return std::exchange(mUnlogged, 0);
}

std::string DropReport::unloggedText(std::uint32_t unlogged) {
    return unlogged == 0 ? std::string() : " (and " + std::to_string(unlogged) + " more since the last such line)";
}

}  // namespace cc::syslog
