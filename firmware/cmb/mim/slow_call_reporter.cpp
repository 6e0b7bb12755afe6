#include "cmb/mim/slow_call_reporter.h"

#include <algorithm>
#include <utility>

#include "cc/text.h"
#include "soc/global_timer.h"

namespace cmb::mim {
namespace {

constexpr std::uint32_t kReportsInARow = 11;
constexpr std::uint32_t kQuietCalls = 200;

}  // namespace

std::string describeCall(const char* opening, const MsgQueue::Entry& entry) {
    return cc::concat(opening, entry.message ? entry.message->str() : "void", "> ch=", entry.channel->id(),
                      ": chdscr='", entry.channel->description(), "'");
}

SlowCallReporter::SlowCallReporter(cc::syslog::ILogger& logger, std::chrono::microseconds limit)
    : mLogger(logger), mLimitTicks(static_cast<std::uint64_t>(limit.count()) * soc::kTimerCountsPerMicrosecond) {}

void SlowCallReporter::judge(const MsgQueue::Entry& entry, std::uint64_t ticks) {
    if (mQuietCallsLeft != 0 && --mQuietCallsLeft == 0 && mSuppressed != 0) {
        mLogger.makeLine5() << "Watchdog: " << std::exchange(mSuppressed, 0)
                            << " additional timeout messages suppressed";
    }
    if (mLimitTicks == 0 || ticks <= mLimitTicks) {
        return;
    }
    if (mQuietCallsLeft != 0) {
        ++mSuppressed;
        return;
    }
    report(entry, ticks);
    if (++mReports == kReportsInARow) {
        mReports = 0;
        mQuietCallsLeft = kQuietCalls;
    }
}

void SlowCallReporter::report(const MsgQueue::Entry& entry, std::uint64_t ticks) {
    const std::string duration = cc::concat(" ", ticks / soc::kTimerCountsPerMicrosecond, "us");
    // The duration must survive the cut at the end of a long line.
    const std::size_t room = std::max(mLogger.getMaxLineLength(), duration.size()) - duration.size();
    mLogger.makeLine5() << describeCall("Watchdog: Timeout! Subscriber<", entry).substr(0, room) << duration;
}

}  // namespace cmb::mim
