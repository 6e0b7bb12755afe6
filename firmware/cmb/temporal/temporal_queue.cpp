/*
 * Counts ticks to decide when a queue fires, runs its active group, and counts overruns. When
 * advance returns true the queue is marked as running, and execute or holdBack must follow to
 * clear the mark, or each later period start counts as an overrun. In a rescale the longest queue
 * must come first, as the others take their phase from its counter.
 */
#include "cmb/temporal/temporal_queue.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace cmb::temporal {

TemporalQueue::TemporalQueue(std::uint32_t id, bool disabled, const QueueTiming& timing,
                             std::vector<TemporalGroup> groups, std::string name)
    : mId(id), mName(std::move(name)), mBase(timing), mTiming(timing), mDisabled(disabled), mGroups(std::move(groups)) {
    restart();
}

void TemporalQueue::setGroupToRun(std::uint32_t index) {
    if (index >= mGroups.size()) {
        throw std::runtime_error("TemporalQueue::setGroupToRun out of range");
    }
    mActiveGroup = index;
}

void TemporalQueue::restart() {
    // A full counter makes the next tick a period start. With period 4, window 8 and offset 4 the
    // position begins at 4, reaches 8 after four ticks, and the queue fires on the fifth.
    mCounter = mTiming.period;
    mPosition = mTiming.window - mTiming.offset;
    mOverruns = 0;
    mReportedOverruns = 0;
    mLate = false;
}

bool TemporalQueue::advance() {
    const bool periodStarts = mCounter == mTiming.period || mCounter == 0;
    mCounter = periodStarts ? 1 : mCounter + 1;
    const bool windowPassed = mPosition >= mTiming.window;
    if (!windowPassed) {
        ++mPosition;
    }
    if (!periodStarts) {
        return false;
    }
    if (mRunning) {
        countOverrun();
        return false;
    }
    if (mLate.exchange(false)) {
        mConsecutiveOverruns = 0;
    }
    if (!windowPassed || mDisabled) {
        return false;
    }
    mPosition = 0;
    // Set here and not in execute, so that a period start before the execution begins is an
    // overrun too.
    mRunning = true;
    return true;
}

void TemporalQueue::holdBack() {
    countOverrun();
    mRunning = false;
}

void TemporalQueue::countOverrun() {
    mLate = true;
    ++mOverruns;
    ++mConsecutiveOverruns;
}

std::uint32_t TemporalQueue::takeNewOverruns() {
    // Read once, so an overrun that comes in meanwhile is left for the next call.
    const std::uint32_t overruns = mOverruns;
    return overruns - mReportedOverruns.exchange(overruns);
}

void TemporalQueue::execute(TemporalProfilingLog::QueueRecords* records) {
    const auto stamp = [records] {
        if (records != nullptr) {
            records->components.write(records->components.now());
        }
    };
    const auto runAll = [&](const std::vector<ITemporalComponent*>& components) {
        for (ITemporalComponent* component : components) {
            stamp();
            component->run(mRunArgument);
            stamp();
        }
    };

    // One read keeps both halves in the same group if setGroupToRun is called during the run.
    if (const std::uint32_t index = mActiveGroup; index < mGroups.size()) {
        runAll(mGroups[index].mPrimary);
        if (records != nullptr) {
            records->groups.write({records->groups.now(), index});
        }
        runAll(mGroups[index].mSecondary);
    }
    mRunning = false;
}

void TemporalQueue::setScale(std::uint32_t numerator, std::uint32_t denominator) {
    mScaleNum = numerator;
    mScaleDen = denominator;
}

// False for a queue that was created after the factors were handed out.
bool TemporalQueue::applyScale() {
    const std::int64_t numerator = mScaleNum;
    const std::int64_t denominator = mScaleDen;
    if (denominator == 0) {
        return false;
    }
    // Signed, because the position is below zero while the offset is larger than the window.
    const auto scaled = [&](std::uint32_t ticks) {
        return static_cast<std::uint32_t>(static_cast<std::int32_t>(ticks) * numerator / denominator);
    };
    // The period stays at least 1, because rescaleInPhaseWith divides by it: 1 scaled by 1/2 would
    // give 0.
    mTiming = {std::max<std::uint32_t>(scaled(mBase.period), 1), scaled(mBase.offset), scaled(mBase.window),
               mBase.priority};
    mPosition = scaled(mPosition);
    return true;
}

void TemporalQueue::rescaleAsLongest() {
    const std::uint32_t before = mTiming.period;
    if (!applyScale() || mTiming.period == before) {
        return;
    }
    const auto sameFraction = [&](std::uint32_t ticks) {
        const float fraction = static_cast<float>(ticks) / static_cast<float>(before);
        return static_cast<std::uint32_t>(std::round(fraction * static_cast<float>(mTiming.period)));
    };
    // From period 4 to 8, counter 3 has two ticks behind it, which become four, so it turns into
    // 5. From 8 to 4, counter 8 becomes 4, so the next tick still starts a period.
    mCounter = before < mTiming.period ? sameFraction(mCounter - 1) + 1 : sameFraction(mCounter);
}

void TemporalQueue::rescaleInPhaseWith(const TemporalQueue& longest) {
    if (applyScale()) {
        // If the longest is at 6, a queue of period 4 gets (6 - 1) % 4 + 1 = 2.
        mCounter = longest.mCounter == 0 ? 0 : (longest.mCounter - 1) % mTiming.period + 1;
    }
}

}  // namespace cmb::temporal
