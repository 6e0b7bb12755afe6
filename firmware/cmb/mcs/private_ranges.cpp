#include "cmb/mcs/private_ranges.h"

#include "cmb/mim/channel_provider.h"

namespace cmb::mcs {
namespace {

// More than a bus has function ids for.
constexpr std::size_t kMaxNodes = 1024;

}  // namespace

void PrivateRanges::onMsgPrivateRange(const mimchannelservice::MsgPrivateRange& message) {
    mLogger->makeLine1() << "on" << message.str();
    mRanges.erase(message.nodeId);
    if (!mim::MimChannelProvider::isAssignablePrivateRange(message.range)) {
        mLogger->makeLine5() << "on" << message.str() << " MimChannelService failed to provide a unique channel range!";
        return;
    }
    if (message.nodeId == mLocalNode) {
        persist(message.range);
    }
    if (mRanges.size() == kMaxNodes) {
        mRanges.erase(mRanges.begin());
    }
    mRanges.emplace(message.nodeId, message.range);
}

std::optional<mim::MimChannelRange> PrivateRanges::find(const Uid& node) const {
    const auto entry = mRanges.find(node);
    return entry == mRanges.end() ? std::nullopt : std::optional(entry->second);
}

void PrivateRanges::persist(const mim::MimChannelRange& range) {
    if (range == mMim.getPrivateRange()) {
        mPersistDone = true;
        return;
    }
    if (mPersistInvoker) {
        return;
    }
    auto invoker = mMim.createInvoker("HDFollower(" + mLocalNode.str() + ")", [this] { onPersisted(); });
    const auto store = [this, range, done = invoker.get()] {
        const auto report = gsl::finally([done] { done->wake(); });
        mMim.setPrivateRange(range);
    };
    mPersistJob = async::startBackgroundJob(mLogger, store, "HostDelegationFollower::onMsgPrivateRange");
    mPersistInvoker = std::move(invoker);
}

void PrivateRanges::onPersisted() {
    try {
        mPersistJob.get();
        mPersistDone = true;
    } catch (const std::exception& error) {
        mLogger->makeLine5() << "HDFollower(" << mLocalNode
                             << ") will not be able to mim connect remote nodes! while persisting mim private range: '"
                             << error.what() << "'";
    }
    mPersistInvoker->deleteSubscriber();
    mPersistInvoker = nullptr;
}

}  // namespace cmb::mcs
