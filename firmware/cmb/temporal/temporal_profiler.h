// Lends a profiling log to the temporal scheduler's timer callback, and takes it back, without ever making it wait.
#pragma once

#include <atomic>
#include <cstdint>

#include <boost/lockfree/stack.hpp>

#include "cc/rc_unique_ptr.h"
#include "cmb/temporal/profiling_log.h"

namespace cmb::temporal {

using ProfilingLogPtr = cc::rc_unique_ptr<TemporalProfilingLog>;

enum class ProfilingState : std::uint32_t { Idle, Recording, Wrapped, Finished };

class TemporalProfiler {
public:
    static constexpr std::size_t kMaxTicksInFlight = 50;

    // For any thread.
    [[nodiscard]] ProfilingState state() const { return mState; }
    [[nodiscard]] ProfilingLogPtr start(ProfilingLogPtr log);
    void requestStop() { mStopRequest = true; }
    [[nodiscard]] ProfilingLogPtr takeFinishedLog();

    // For the timer callback. `beginTick` is false if too many ticks have preempted one another.
    [[nodiscard]] bool beginTick(bool outermost);
    // Null while nothing is recorded.
    [[nodiscard]] TemporalProfilingLog::QueueRecords* recordsOfQueue(std::size_t rank);
    void endTick();

private:
    void handOver();

    std::atomic<ProfilingState> mState{ProfilingState::Idle};
    std::atomic<bool> mProfiling{false};
    std::atomic<bool> mStopRequest{false};
    std::atomic<bool> mPreemptError{false};
    // Only ever tried. It guards the changes of `mLog`, and those of the state to and from Idle and Finished.
    std::atomic<bool> mHandoverLock{false};
    ProfilingLogPtr mLog;
    // The ring indices of the ticks whose execution has not ended.
    boost::lockfree::stack<std::uint32_t, boost::lockfree::capacity<kMaxTicksInFlight>> mInFlight;
};

}  // namespace cmb::temporal
