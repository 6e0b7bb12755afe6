// Reports subscriber calls that hold up the reactor, and keeps quiet for a while when there are many.
#pragma once

#include <chrono>
#include <cstdint>

#include "cc/syslog/logger.h"
#include "cmb/mim/msg_queue.h"

namespace cmb::mim {

// The opening, which ends in "Subscriber<", then "type> ch=id: chdscr='description'"
std::string describeCall(const char* opening, const MsgQueue::Entry& entry);

class SlowCallReporter {
public:
    // A limit of 0 reports nothing.
    SlowCallReporter(cc::syslog::ILogger& logger, std::chrono::microseconds limit);

    // After every call, with its duration in ticks of the global timer.
    void judge(const MsgQueue::Entry& entry, std::uint64_t ticks);

private:
    void report(const MsgQueue::Entry& entry, std::uint64_t ticks);

    cc::syslog::ILogger& mLogger;
    std::uint64_t mLimitTicks;
    std::uint32_t mReports = 0;
    std::uint32_t mQuietCallsLeft = 0;
    std::uint32_t mSuppressed = 0;
};

}  // namespace cmb::mim
