#include "cmb/mcs/module_control_service.h"

namespace cmb::mcs {
namespace {

using State = mim::NodeConnectionState;

constexpr std::uint32_t kCommissioningChannel = 124;
constexpr std::uint32_t kNonNetworkingStatusChannel = 128;

bool isKnown(State state) {
    return state.state <= State::POOL_BAD_ALLOC;
}

// The start of the line for a node that is not connected.
const char* lossText(State state) {
    switch (state.state) {
        case State::NOT_CONNECTED: return "Node NOT_CONNECTED: ";
        case State::ESTABLISHING: return "Node ESTABLISHING: ";
        case State::DISCONNECTED: return "Node DISCONNECTED: ";
        case State::TIMEOUT: return "Node TIMEOUT: ";
        case State::POOL_BAD_ALLOC: return "Node POOL_BAD_ALLOC: ";
        default: return "Node disconnected, default case: ";
    }
}

}  // namespace

ModuleControlService::ModuleControlService(mim::IMim& mim, const Uid& localNode,
                                           std::shared_ptr<cc::syslog::ILogger> logger,
                                           const mim::ChannelPtr& moduleControlServiceCh,
                                           const mim::ChannelPtr& localNodeAdr, async::IAsyncTimerProvider& timers,
                                           std::unique_ptr<HostDelegationFollower> follower,
                                           std::unique_ptr<nms::commission::INodeCommissionLocal> commission,
                                           const std::string& name)
    : ServiceBase(name, mim),
      mLocalNode(localNode),
      mLogger(std::move(logger)),
      mFollower(std::move(follower)),
      mCommission(std::move(commission)),
      mCommissionSubscriber(mim.listen<nms::commission::MsgCommissionCmd>(
          allocChannel(kCommissioningChannel, "commission cmd (in)"), [this](const auto&) { onCommissionCmd(); })),
      mStatusSubscriber(mim.registerAndListen<nms::MsgNonNetworkingNodeStatus>(
          moduleControlServiceCh, [this](const auto& status) { onNonNetworkingNodeStatus(status); })),
      mServer(name, mim, mLogger, localNodeAdr->id(), moduleControlServiceCh->id(), MsgModuleControlServiceRequest(),
              MsgModuleControlServiceChannel(), [this] { return !mFollower || mFollower->isReady(); }),
      mClient(name, mim, mLogger, timers) {
    mim.registerMessage<MsgModuleControlServiceChannel>();
    if (mFollower) {
        mFollower->onNodeStatus = [this](const auto& status) { onNodeStatus(status); };
        mFollower->onHostStatus = [this](const auto& status) { onHostStatus(status); };
        mFollower->setNodeTable(mTable);
    }
    mClient.addDependency(hsnwm::NetworkServiceBroker(
        localNodeAdr->id(), [this](const mim::ChannelPtr& channel) { onNetworkServiceReady(channel); },
        "NetworkService"));
}

void ModuleControlService::onNetworkServiceReady(const mim::ChannelPtr& networkServiceCh) {
    if (mFollower) {
        mFollower->onNetworkServiceReady(networkServiceCh);
    }
    if (mCommission) {
        mCommission->networkServiceReady(networkServiceCh);
    }
}

void ModuleControlService::onNodeStatus(const MsgNodeConnectionStatus& status) {
    if (!mCommission || status.nodeId == mTable.findHost()) {
        return;
    }
    if (status.state == State::CONNECTED) {
        mCommission->nodeDetected(status.nodeId, 0);
        mLogger->makeLine1() << "Node detected: " << status.nodeId;
        return;
    }
    mLogger->makeLine1() << lossText(status.state) << status.nodeId;
    mCommission->nodeLost(status.nodeId);
}

void ModuleControlService::onHostStatus(const MsgHostConnectionStatus& status) {
    if (mCommission && status.state == State::CONNECTED) {
        mCommission->hostConnected(status);
    }
}

void ModuleControlService::onNonNetworkingNodeStatus(const nms::MsgNonNetworkingNodeStatus& status) {
    ship(allocChannel(kNonNetworkingStatusChannel, "Status of non networking nodes"),
         std::make_unique<nms::MsgNonNetworkingNodeStatus>(status));
    if (!mCommission) {
        return;
    }
    if (status.state == State::CONNECTED) {
        mCommission->nodeDetected(status.nodeId, status.flag);
    } else if (isKnown(status.state)) {
        mCommission->nodeLost(status.nodeId);
    }
}

void ModuleControlService::onCommissionCmd() {
    if (std::exchange(mCommissioned, true) || !mCommission) {
        return;
    }
    if (const Uid host = mTable.findHost(); host == UID_ZERO || host == mLocalNode) {
        mCommission->nodeDetected(mLocalNode, 0);
    }
}

}  // namespace cmb::mcs
