// Counts the restarts of other nodes, and tells those who asked about a node when it restarts.
#pragma once

#include <chrono>
#include <map>

#include "cmb/hsnwm/bounded_map.h"
#include "cmb/mim/mim_interface.h"

namespace cmb::hsnwm {

class ConnectionStatus {
public:
    explicit ConnectionStatus(mim::IShipper& shipper) : mShipper(shipper) {}

    // Answers at once. The subscription lasts for as long as someone else holds the channel.
    void subscribe(const Uid& node, const mim::ChannelPtr& channel);
    // `UID_ALL_ONES` for every node.
    void onOtherNodeRestarted(const Uid& node);

private:
    struct RestartRecord {
        void count();

        std::chrono::microseconds lastRestart{0};
        bool hasRestarted = false;
    };

    // Beyond this number the records of nodes that nobody asked about are forgotten.
    static constexpr std::size_t kMaxRecords = 64;
    // A restart shows in several frames, but is reported once.
    static constexpr std::chrono::milliseconds kHoldOff{2000};

    RestartRecord& recordOf(const Uid& node);
    void resendMsgNetworkConnectionStatus(const Uid& node);

    mim::IShipper& mShipper;
    std::multimap<Uid, std::weak_ptr<mim::MimChannel>> mSubscribers;
    BoundedMap<Uid, RestartRecord> mRecords{kMaxRecords};
};

}  // namespace cmb::hsnwm
