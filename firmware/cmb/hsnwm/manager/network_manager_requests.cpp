// The half of the manager that answers other services.
#include "cmb/hsnwm/manager/network_manager.h"

namespace cmb::hsnwm {

void NetworkManager::onMsgRequestLocalFids(const MsgRequestLocalFids& request) {
    mLogger->makeLine1() << "NetworkManager::onMsgRequestLocalFids, " << request.str();
    if (const mim::ChannelPtr channel = mMim.allocChannel(request.replyCh, "")) {
        mLocalFidSubscribers[channel->id()] = channel;
        sendMsgLocalFids();
    }
}

void NetworkManager::onMsgRequestFIDs(const MsgRequestFIDs& request) {
    const HsNetworkDatabase& database = mNetwork.database;
    const FidRange fids =
        database.isNodeDiscovered(request.nodeId) ? database.getNodeInfo(request.nodeId).privateFids : FidRange{};
    mMim.ship(mMim.allocChannel(request.replyCh, "reply"), MsgReplyFIDs::make(request.nodeId, fids));
}

void NetworkManager::onMsgRequestTopology(const MsgRequestTopology& request) {
    mLogger->makeLine1() << "NetworkManager::onMsgRequestTopology, " << request.str();
    if (const mim::ChannelPtr channel = mMim.allocChannel(request.replyCh, "")) {
        mTopologySubscribers[channel->id()] = channel;
        if (mLogger->getLevel() == 1) {
            logTopology(channel->id());
        }
        mMim.ship(channel, MsgTopology::make(mTree.topology()));
    }
    std::erase_if(mTopologySubscribers, [](const auto& entry) { return entry.second.expired(); });
}

void NetworkManager::logTopology(std::uint32_t channelId) const {
    mLogger->makeLine1() << "onMsgRequestTopology ship(ch=" << channelId
                         << ", MsgTopology(root=" << mTree.topology().root << ", tree=see next log lines)";
    for (const auto& [source, edges] : mTree.topology().edges) {
        for (const Topology::Edge& edge : edges) {
            mLogger->makeLine1() << edge.str();
        }
    }
}

void NetworkManager::onMsgRequestNetworkConnectionStatus(const MsgRequestNetworkConnectionStatus& request) {
    mLogger->makeLine1() << "NetworkManager::onMsgRequestNetworkConnectionStatus, " << request.str();
    if (const mim::ChannelPtr channel = mMim.allocChannel(request.replyCh, "")) {
        mConnectionStatus.subscribe(request.nodeId, channel);
    }
}

void NetworkManager::onMsgReallocateFids(const MsgReallocateFids& request) {
    HsNetworkDatabase& database = mNetwork.database;
    database.reallocateFids();
    mMim.registerMessage<MsgAllocatedFids>();
    const mim::ChannelPtr channel = mMim.allocChannel(request.replyCh, "");
    if (!channel) {
        return;
    }
    auto reply = std::make_unique<MsgAllocatedFids>();
    for (const auto& [node, slot] : request.slots) {
        if (database.isNodeDiscovered(node)) {
            HsNetworkNode& record = reply->nodes[node] = database.getNodes().at(node);
            record.sharedFids = database.sharedFidPlan().findSharedFidAllocations(
                node, sharedFidCount(record.capabilities), record.topics, slot);
        }
    }
    mMim.ship(channel, std::move(reply));
}

void NetworkManager::onMsgRouteFidToLink(const MsgRouteFidToLink& request) {
    if (request.fid == 0 || request.fid > kRoutableFids.last || request.linkIndex >= cal::hsbus::kChannelCount) {
        mLogger->makeLine5() << "Invalid FID or HS bus link index for input routing. FID: " << request.fid
                             << ", link index: " << +request.linkIndex;
        return;
    }
    mNetwork.routes.storeInputRoute(request.fid, cal::hsbus::kPortBridge, request.linkIndex);
}

void NetworkManager::onResetServiceBroadcast(const services::ResetServiceBroadcastMsg& message) {
    using Type = services::ResetServiceBroadcastMsg::Type;
    switch (message.type) {
        case Type::DisableDiscovery: mNetwork.discovery.disableDiscovery(); return;
        case Type::EnableDiscovery: mNetwork.discovery.enableDiscovery(); return;
    }
    throw std::logic_error("Unsupported ResetServiceBroadcastMsg type");
}

}  // namespace cmb::hsnwm
