// Runs queues of components at fixed multiples of a timer tick. The timer's callback calls `tick`, acknowledges its
// timer, and passes the result to `execute`; a later tick may preempt that.
//
// Queues are created before `Start`. Every operation on a queue throws std::out_of_range for an unknown id.
#pragma once

#include <atomic>
#include <bitset>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cc/syslog/logger.h"
#include "cmb/temporal/temporal_profiler.h"
#include "cmb/temporal/temporal_queue.h"

namespace cmb::temporal {

// One bit for each queue id.
using QueueSet = std::bitset<64>;

enum class TQueueState { Enabled, Disabled };

class TemporalScheduler {
public:
    explicit TemporalScheduler(std::shared_ptr<cc::syslog::ILogger> logger) : mLogger(std::move(logger)) {}

    // `period` is in ticks, `offset` and `window` in periods. Throws std::range_error for an id in use,
    // std::out_of_range for one above 63 and std::invalid_argument for a period of 0.
    void CreateExecutionQueue(std::uint32_t id, TQueueState state, std::uint32_t period, std::uint32_t offset,
                              std::uint32_t window, std::uint32_t priority, std::vector<TemporalGroup> groups,
                              std::string name = "Unknown");
    void CreateExecutionQueue(std::uint32_t id, TQueueState state, std::uint32_t period, std::uint32_t offset,
                              std::uint32_t window, std::uint32_t priority,
                              std::vector<ITemporalComponent*> components);

    void Start();
    void Stop();
    [[nodiscard]] bool isRunning() const { return mRunning; }

    // The queues that are due. A late queue holds back all that come after it. While the scheduler is stopped, nothing
    // advances and the result is the last one again.
    QueueSet tick();
    // Shorter periods first. An exception of a component passes through.
    void execute(const QueueSet& queues);
    [[nodiscard]] const QueueSet& getResult() const { return mResult; }

    [[nodiscard]] std::uint32_t getSchedulerId() const { return 0; }
    [[nodiscard]] std::vector<std::uint32_t> getQueueIds() const;
    [[nodiscard]] QueueTiming getQueueTiming(std::uint32_t id) const { return mQueues.at(id).timing(); }
    [[nodiscard]] bool isQueueDisabled(std::uint32_t id) const { return mQueues.at(id).isDisabled(); }
    void setQueueState(std::uint32_t id, TQueueState state) {
        mQueues.at(id).setDisabled(state != TQueueState::Enabled);
    }
    void setGroupToRun(std::uint32_t id, std::uint32_t index) { mQueues.at(id).setGroupToRun(index); }
    // The argument of the components' `run`.
    void setActiveConfigIndex(std::uint32_t id, std::uint32_t value) { mQueues.at(id).setRunArgument(value); }

    // An overrun is a start that a queue has missed because it, or an earlier queue, was still running.
    [[nodiscard]] bool isQueueLate(std::uint32_t id) const { return mQueues.at(id).isLate(); }
    [[nodiscard]] const auto& getOverrunCounter(std::uint32_t id) const { return mQueues.at(id).overruns(); }
    [[nodiscard]] auto getConsecutiveOverruns(std::uint32_t id) const { return mQueues.at(id).consecutiveOverruns(); }
    std::uint32_t takeNewOverruns(std::uint32_t id) { return mQueues.at(id).takeNewOverruns(); }

    // From the next tick the second queue has this period, and all later ones are scaled in proportion. Does nothing
    // with fewer than two queues; otherwise 0 throws std::runtime_error.
    void setCycleRatio(std::uint32_t ratio);
    [[nodiscard]] std::uint32_t getCycleRatio() const { return mCycleRatio; }
    [[nodiscard]] std::uint32_t getLongestPeriod() const { return mLongestPeriod; }
    [[nodiscard]] std::uint32_t getLongestCounter() const { return mLongestCounter; }

    // Starts recording. Gives the log back if an earlier one has not been taken yet.
    [[nodiscard]] ProfilingLogPtr setProfilingLog(ProfilingLogPtr log) { return mProfiler.start(std::move(log)); }
    // The log is finished after one more tick and its execution.
    void stopProfiling() { mProfiler.requestStop(); }
    [[nodiscard]] ProfilingState getProfilingState() const { return mProfiler.state(); }
    // Empty unless the state is Finished.
    [[nodiscard]] ProfilingLogPtr takeProfilingLog() { return mProfiler.takeFinishedLog(); }

private:
    struct Slot {
        TemporalQueue* queue;
        std::size_t rankOfId;
    };

    void sortQueues();
    void advanceQueues();
    void rescale();
    void noteLongestQueue();

    std::shared_ptr<cc::syslog::ILogger> mLogger;
    std::map<std::uint32_t, TemporalQueue> mQueues;
    // By period, then by priority.
    std::vector<Slot> mSorted;
    QueueSet mResult;
    std::atomic<bool> mRunning{false};
    // The ticks whose execution has not ended.
    std::atomic<std::uint32_t> mNesting{0};

    std::uint32_t mBaseRatio = 1;
    std::atomic<std::uint32_t> mCycleRatio{1};
    std::atomic<bool> mRescalePending{false};
    std::atomic<std::uint32_t> mLongestPeriod{0};
    std::atomic<std::uint32_t> mLongestCounter{0};

    TemporalProfiler mProfiler;
};

}  // namespace cmb::temporal
