#include "cc/syslog/drop_report.h"

#include <utility>

namespace cc::syslog {

DropReport::Line::~Line() {
    if (mLine && mUnlogged != 0) {
        mLine << " (and " << mUnlogged << " more since the last such line)";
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
