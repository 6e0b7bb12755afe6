/*
 * Records tick and queue times in a log that a caller lends and the timer callback fills. The
 * state goes from Idle to Recording, perhaps to Wrapped, then to Finished, and back to Idle when
 * the log is taken. A stop request takes effect in the next outermost beginTick, and an endTick
 * after it hands the log over.
 */
#include "cmb/temporal/temporal_profiler.h"

namespace cmb::temporal {
namespace {

template <typename Action>
void ifLockIsFree(std::atomic<bool>& lock, Action action) {
    if (!lock.exchange(true)) {
        action();
        lock = false;
    }
}

}  // namespace

// Returns null when the log was accepted, as mLog is empty in Idle, and the caller's own log when
// it was refused.
ProfilingLogPtr TemporalProfiler::start(ProfilingLogPtr log) {
    ifLockIsFree(mHandoverLock, [&] {
        if (log && mState == ProfilingState::Idle) {
            mLog.swap(log);
            mStopRequest = false;
            mPreemptError = false;
            mState = ProfilingState::Recording;
            // Set last, because the callback uses mLog once it sees this.
            mProfiling = true;
        }
    });
    return log;
}

ProfilingLogPtr TemporalProfiler::takeFinishedLog() {
    ProfilingLogPtr log;
    ifLockIsFree(mHandoverLock, [&] {
        if (mState == ProfilingState::Finished) {
            mLog.swap(log);
            mState = ProfilingState::Idle;
        }
    });
    return log;
}

bool TemporalProfiler::beginTick(bool outermost) {
    if (!mProfiling) {
        return true;
    }
    auto& ticks = mLog->ticks;
    // Recording can only end while no execution is using the log.
    if (outermost) {
        if (ticks.full) {
            mState = ProfilingState::Wrapped;
        }
        if (mStopRequest) {
            mProfiling = false;
            return true;
        }
    }
    const std::uint32_t index = ticks.next;
    ticks.write({ticks.now(), 0});
    if (mInFlight.bounded_push(index)) {
        return true;
    }
    mPreemptError = true;
    mStopRequest = true;
    return false;
}

TemporalProfilingLog::QueueRecords* TemporalProfiler::recordsOfQueue(std::size_t rank) {
    return mProfiling && rank < mLog->queues.size() ? &mLog->queues[rank] : nullptr;
}

void TemporalProfiler::endTick() {
    if (!mProfiling) {
        handOver();
    } else if (std::uint32_t index = 0; mInFlight.pop(index) && index < mLog->ticks.ring.size()) {
        mLog->ticks.ring[index].end = mLog->ticks.now();
    }
}

void TemporalProfiler::handOver() {
    const auto hasStopped = [this] {
        return (mState == ProfilingState::Recording || mState == ProfilingState::Wrapped) && !mProfiling;
    };
    if (!hasStopped()) {
        return;
    }
    ifLockIsFree(mHandoverLock, [&] {
        // Another execution may have handed over between the first check and the lock.
        if (!hasStopped()) {
            return;
        }
        // Starts and ends no longer belong together.
        if (mPreemptError) {
            mLog->ticks.next = 0;
            mLog->ticks.full = false;
        }
        mState = ProfilingState::Finished;
    });
}

}  // namespace cmb::temporal
