// Owns the node table and the host delegation follower. It works from its construction on, and counts as available
// once the follower listens.
#pragma once

#include "cmb/async/service.h"
#include "cmb/mcs/host_delegation_follower.h"
#include "cmb/mcs/node_commission_local.h"
#include "cmb/mim/availability_client.h"
#include "cmb/mim/availability_server.h"

namespace cmb::mcs {

class ModuleControlService final : public async::ServiceBase {
public:
    // `follower` and `commission` may be empty.
    ModuleControlService(mim::IMim& mim, const Uid& localNode, std::shared_ptr<cc::syslog::ILogger> logger,
                         const mim::ChannelPtr& moduleControlServiceCh, const mim::ChannelPtr& localNodeAdr,
                         async::IAsyncTimerProvider& timers, std::unique_ptr<HostDelegationFollower> follower,
                         std::unique_ptr<nms::commission::INodeCommissionLocal> commission, const std::string& name);

private:
    void onStart() override { mLogger->makeLine1() << "::start() called."; }
    void onStop() override { mLogger->makeLine1() << "::stop() called."; }

    void onNetworkServiceReady(const mim::ChannelPtr& networkServiceCh);
    void onNodeStatus(const MsgNodeConnectionStatus& status);
    void onHostStatus(const MsgHostConnectionStatus& status);
    void onNonNetworkingNodeStatus(const nms::MsgNonNetworkingNodeStatus& status);
    void onCommissionCmd();

    Uid mLocalNode;
    NodeTable mTable;
    std::shared_ptr<cc::syslog::ILogger> mLogger;
    std::unique_ptr<HostDelegationFollower> mFollower;
    std::unique_ptr<nms::commission::INodeCommissionLocal> mCommission;
    bool mCommissioned = false;
    std::unique_ptr<mim::ISubscriber> mCommissionSubscriber;
    std::unique_ptr<mim::ISubscriber> mStatusSubscriber;
    mim::AvailabilityNegotiationServer mServer;
    mim::AvailabilityNegotiationClient mClient;
};

class ModuleControlServiceMinCodeFactory {
public:
    // Throws std::invalid_argument if the store has no such multiplexer, or a channel is empty.
    static std::unique_ptr<async::IService> create(mim::IMim& mim, cc::syslog::ISyslog& syslog,
                                                   const mim::ChannelPtr& moduleControlServiceCh,
                                                   const mim::ChannelPtr& localNodeAdr,
                                                   async::IAsyncTimerProvider& timers, const std::string& name,
                                                   unsigned maxQueueSize, const std::string& muxStreamName,
                                                   streams::StreamStore& streamStore);
};

}  // namespace cmb::mcs
