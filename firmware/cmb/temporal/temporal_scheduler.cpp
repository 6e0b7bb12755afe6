#include "cmb/temporal/temporal_scheduler.h"

#include <algorithm>
#include <stdexcept>
#include <tuple>

#include <gsl/util>

#include "cc/text.h"

namespace cmb::temporal {

void TemporalScheduler::CreateExecutionQueue(std::uint32_t id, TQueueState state, std::uint32_t period,
                                             std::uint32_t offset, std::uint32_t window, std::uint32_t priority,
                                             std::vector<ITemporalComponent*> components) {
    std::vector<TemporalGroup> groups{{.mGroupId = id, .mPrimary = std::move(components)}};
    CreateExecutionQueue(id, state, period, offset, window, priority, std::move(groups));
}

void TemporalScheduler::CreateExecutionQueue(std::uint32_t id, TQueueState state, std::uint32_t period,
                                             std::uint32_t offset, std::uint32_t window, std::uint32_t priority,
                                             std::vector<TemporalGroup> groups, std::string name) {
    mLogger->makeLine2() << "Creating queue id " << id;
    if (mQueues.contains(id)) {
        throw std::range_error(cc::concat("TemporalQueue already found: ", id));
    }
    if (id >= mResult.size()) {
        throw std::out_of_range(cc::concat("TemporalQueue id too large: ", id));
    }
    if (period == 0) {
        throw std::invalid_argument(cc::concat("TemporalQueue period zero: ", id));
    }
    const QueueTiming timing{period, offset * period, window * period, priority};
    mQueues.try_emplace(id, id, state != TQueueState::Enabled, timing, std::move(groups), std::move(name));
    sortQueues();
    for (const auto& [knownId, queue] : mQueues) {
        mResult.set(knownId);
    }
}

void TemporalScheduler::sortQueues() {
    mSorted.clear();
    for (auto& [id, queue] : mQueues) {
        mSorted.push_back({&queue, mSorted.size()});
    }
    const auto key = [](const Slot& slot) {
        return std::tuple(slot.queue->timing().period, slot.queue->timing().priority, slot.rankOfId);
    };
    std::sort(mSorted.begin(), mSorted.end(), [&](const Slot& a, const Slot& b) { return key(a) < key(b); });
    if (mSorted.size() >= 2) {
        mBaseRatio = mSorted[1].queue->basePeriod();
        mCycleRatio = mBaseRatio;
    }
}

void TemporalScheduler::Start() {
    mLogger->makeLine2() << "Starting";
    sortQueues();
    setCycleRatio(mCycleRatio);
    for (auto& [id, queue] : mQueues) {
        queue.restart();
    }
    mRunning = true;
}

void TemporalScheduler::Stop() {
    mLogger->makeLine2() << "Set to stopped";
    mRunning = false;
}

QueueSet TemporalScheduler::tick() {
    const bool outermost = ++mNesting == 1;
    if (!mProfiler.beginTick(outermost)) {
        mLogger->makeLine5() << "profiling: Preemption level err on " << getSchedulerId();
    }
    if (mRunning && !mSorted.empty()) {
        const bool rescaleNow = mRescalePending.exchange(false);
        advanceQueues();
        if (rescaleNow) {
            rescale();
        }
        noteLongestQueue();
    }
    return mResult;
}

void TemporalScheduler::advanceQueues() {
    mResult.reset();
    bool blocked = false;
    for (const auto& [queue, rank] : mSorted) {
        if (queue->advance()) {
            if (blocked) {
                queue->holdBack();
            } else {
                mResult.set(queue->getId());
            }
        }
        blocked = blocked || queue->isLate();
    }
}

void TemporalScheduler::execute(const QueueSet& queues) {
    const auto endTick = gsl::finally([this] {
        mProfiler.endTick();
        --mNesting;
    });
    for (const auto& [queue, rank] : mSorted) {
        if (queues.test(queue->getId())) {
            queue->execute(mProfiler.recordsOfQueue(rank));
        }
    }
}

std::vector<std::uint32_t> TemporalScheduler::getQueueIds() const {
    std::vector<std::uint32_t> ids;
    for (const auto& [id, queue] : mQueues) {
        ids.push_back(id);
    }
    return ids;
}

void TemporalScheduler::setCycleRatio(std::uint32_t ratio) {
    if (mSorted.size() < 2) {
        return;
    }
    if (ratio == 0) {
        throw std::runtime_error("Invalid cycleRatio.");
    }
    mCycleRatio = ratio;
    for (auto slot = mSorted.begin() + 1; slot != mSorted.end(); ++slot) {
        slot->queue->setScale(ratio, mBaseRatio);
    }
    noteLongestQueue();
    mRescalePending = true;
}

// The first queue keeps its timing.
void TemporalScheduler::rescale() {
    TemporalQueue& longest = *mSorted.back().queue;
    longest.rescaleAsLongest();
    for (auto slot = mSorted.begin() + 1; slot->queue != &longest; ++slot) {
        slot->queue->rescaleInPhaseWith(longest);
    }
}

void TemporalScheduler::noteLongestQueue() {
    mLongestPeriod = mSorted.back().queue->timing().period;
    mLongestCounter = mSorted.back().queue->counter();
}

}  // namespace cmb::temporal
