// The private channel ranges that a host has assigned. This node's own is stored for its next start, by a job of its
// own, since the reactor must not wait for the flash. For the reactor thread only.
#pragma once

#include <map>
#include <optional>

#include "cmb/async/background_job.h"
#include "cmb/mim/mim_interface.h"
#include "cmb/mim/private_range_message.h"

namespace cmb::mcs {

class PrivateRanges {
public:
    PrivateRanges(mim::IMim& mim, std::shared_ptr<cc::syslog::ILogger> logger, const Uid& localNode)
        : mMim(mim), mLogger(std::move(logger)), mLocalNode(localNode) {}

    // A range that no node could work with makes it forget the node's earlier one.
    void onMsgPrivateRange(const mimchannelservice::MsgPrivateRange& message);

    [[nodiscard]] std::optional<mim::MimChannelRange> find(const Uid& node) const;

    // While the first new range of this node is being stored.
    [[nodiscard]] bool isAboutToRestart() const { return !mPersistDone && mPersistInvoker; }

private:
    void persist(const mim::MimChannelRange& range);
    void onPersisted();

    mim::IMim& mMim;
    std::shared_ptr<cc::syslog::ILogger> mLogger;
    Uid mLocalNode;
    std::map<Uid, mim::MimChannelRange> mRanges;
    bool mPersistDone = false;
    std::unique_ptr<mim::IInvoker> mPersistInvoker;
    // Last, because the job uses the invoker.
    async::BackgroundJobResult<void> mPersistJob;
};

}  // namespace cmb::mcs
