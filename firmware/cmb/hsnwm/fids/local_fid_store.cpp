#include "cmb/hsnwm/fids/local_fid_store.h"

#include <algorithm>

namespace cmb::hsnwm {

LocalFidStore::LocalFidStore(LoggerPtr logger, Requirements privateRequirements, SharedRequirements sharedRequirements,
                             std::uint32_t multiPurposeFlags)
    : mLogger(std::move(logger)),
      mPrivateRequirements(std::move(privateRequirements)),
      mSharedRequirements(std::move(sharedRequirements)),
      mCapabilities(multiPurposeFlags) {
    for (const auto& [topic, requirements] : mSharedRequirements) {
        mTopics.push_back(topic);
    }
}

std::uint16_t LocalFidStore::getPrivateFidCount() const {
    return static_cast<std::uint16_t>(mPrivateRequirements.size());
}

FidRange LocalFidStore::getSharedFids(SharedFidTopic topic) const {
    return mSharedFids.contains(topic) ? mSharedFids.at(topic) : FidRange{};
}

void LocalFidStore::setPrivateFids(const FidRange& range) {
    mLogger->makeLine2() << "LocalFidStore::setPrivateFids([" << range.first << "-" << range.last << "])";
    if (range != mPrivateFids) {
        mPrivateFids = range;
        notifyIfReady();
    }
}

void LocalFidStore::setSharedFids(SharedFidTopic topic, const FidRange& range) {
    mLogger->makeLine2() << "LocalFidStore::setSharedFids(" << indexOf(topic) << ", [" << range.first << "-"
                         << range.last << "])";
    if (!mSharedFids.contains(topic) || range != mSharedFids.at(topic)) {
        mSharedFids[topic] = range;
        notifyIfReady();
    }
}

void LocalFidStore::clearFids() {
    mPrivateFids = {};
    mSharedFids.clear();
    if (mOnReady) {
        mOnReady();
    }
}

void LocalFidStore::notifyIfReady() const {
    const unsigned granted = mPrivateFids.first != 0 ? mPrivateFids.size() : 0;
    const bool hasAllTopics =
        std::all_of(mTopics.begin(), mTopics.end(), [this](auto topic) { return mSharedFids.contains(topic); });
    if (mOnReady && granted >= getPrivateFidCount() && hasAllTopics) {
        mOnReady();
    }
}

}  // namespace cmb::hsnwm
