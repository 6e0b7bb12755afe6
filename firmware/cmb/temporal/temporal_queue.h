// One execution queue of the temporal scheduler: when it is due, and what it runs then. All times are in ticks.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "cmb/temporal/profiling_log.h"
#include "cmb/temporal/temporal_component.h"

namespace cmb::temporal {

struct QueueTiming {
    std::uint32_t period = 1;
    // The queue fires at the first start of a period that is at least `window` after its last run. Its first run
    // comes `offset` after the start.
    std::uint32_t offset = 0;
    std::uint32_t window = 0;
    // Among queues of one period the lower number runs first.
    std::uint32_t priority = 0;

    bool operator==(const QueueTiming&) const = default;
};

class TemporalQueue {
public:
    TemporalQueue(std::uint32_t id, bool disabled, const QueueTiming& timing, std::vector<TemporalGroup> groups,
                  std::string name);

    [[nodiscard]] std::uint32_t getId() const { return mId; }
    [[nodiscard]] const std::string& getName() const { return mName; }
    [[nodiscard]] const QueueTiming& timing() const { return mTiming; }
    [[nodiscard]] std::uint32_t basePeriod() const { return mBase.period; }
    [[nodiscard]] std::uint32_t counter() const { return mCounter; }

    [[nodiscard]] bool isDisabled() const { return mDisabled; }
    void setDisabled(bool disabled) { mDisabled = disabled; }
    // Throws std::runtime_error for a group that the queue does not have.
    void setGroupToRun(std::uint32_t index);
    void setRunArgument(std::uint32_t argument) { mRunArgument = argument; }

    void restart();
    // One tick. True if the queue fires; it then counts as running until `execute` has ended, or `holdBack`.
    bool advance();
    // The queue has fired but must not start, which is an overrun.
    void holdBack();
    // `records` may be null.
    void execute(TemporalProfilingLog::QueueRecords* records);

    [[nodiscard]] bool isLate() const { return mLate; }
    [[nodiscard]] const std::atomic<std::uint32_t>& overruns() const { return mOverruns; }
    [[nodiscard]] std::uint32_t consecutiveOverruns() const { return mConsecutiveOverruns; }
    std::uint32_t takeNewOverruns();

    // The factor on the timing as created. It takes effect with one of the two operations below.
    void setScale(std::uint32_t numerator, std::uint32_t denominator);
    // Keeps the fraction of the period that has passed.
    void rescaleAsLongest();
    // Falls into step with the longest queue.
    void rescaleInPhaseWith(const TemporalQueue& longest);

private:
    void countOverrun();
    [[nodiscard]] bool applyScale();

    std::uint32_t mId;
    std::string mName;
    QueueTiming mBase;
    QueueTiming mTiming;
    std::atomic<std::uint32_t> mScaleNum{0};
    std::atomic<std::uint32_t> mScaleDen{0};

    // Within the period, from 1.
    std::uint32_t mCounter = 0;
    // Since the last run, up to the window.
    std::uint32_t mPosition = 0;
    std::atomic<bool> mDisabled;
    std::atomic<bool> mRunning{false};

    std::atomic<bool> mLate{false};
    std::atomic<std::uint32_t> mOverruns{0};
    std::atomic<std::uint32_t> mConsecutiveOverruns{0};
    std::atomic<std::uint32_t> mReportedOverruns{0};

    std::vector<TemporalGroup> mGroups;
    std::atomic<std::uint32_t> mActiveGroup{0};
    std::atomic<std::uint32_t> mRunArgument{0};
};

}  // namespace cmb::temporal
