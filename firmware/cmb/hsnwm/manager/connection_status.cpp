#include "cmb/hsnwm/manager/connection_status.h"

#include "cmb/hsnwm/messages.h"
#include "soc/global_timer.h"

namespace cmb::hsnwm {

void ConnectionStatus::RestartRecord::count() {
    lastRestart = soc::uptime();
    hasRestarted = true;
}

void ConnectionStatus::subscribe(const Uid& node, const mim::ChannelPtr& channel) {
    mSubscribers.emplace(node, channel);
    mShipper.ship(channel, MsgNetworkConnectionStatus::make(node, recordOf(node).hasRestarted));
}

void ConnectionStatus::onOtherNodeRestarted(const Uid& node) {
    RestartRecord& record = recordOf(node);
    const auto quietTime = std::chrono::floor<std::chrono::milliseconds>(soc::uptime() - record.lastRestart);
    record.count();
    if (quietTime <= kHoldOff) {
        return;
    }
    for (auto& [other, otherRecord] : mRecords) {
        if (other == node || node == UID_ALL_ONES) {
            otherRecord.count();
            resendMsgNetworkConnectionStatus(other);
        }
    }
}

ConnectionStatus::RestartRecord& ConnectionStatus::recordOf(const Uid& node) {
    return mRecords.obtain(node, [this](const Uid& other) { return !mSubscribers.contains(other); });
}

void ConnectionStatus::resendMsgNetworkConnectionStatus(const Uid& node) {
    for (auto [entry, end] = mSubscribers.equal_range(node); entry != end;) {
        if (const mim::ChannelPtr channel = entry->second.lock()) {
            mShipper.ship(channel, MsgNetworkConnectionStatus::make(node, true));
            ++entry;
        } else {
            entry = mSubscribers.erase(entry);
        }
    }
}

}  // namespace cmb::hsnwm
