// Joins the network to the middleware: routes this node's FIDs when it gets them, keeps the topology, and answers the
// requests of messages.h. All but construction runs on the reactor thread; a request that fails is logged.
#pragma once

#include "cmb/hsnwm/manager/connection_status.h"
#include "cmb/hsnwm/manager/topology_tree.h"
#include "cmb/hsnwm/messages.h"
#include "cmb/hsnwm/network.h"

namespace cmb::hsnwm {

class NetworkManager {
public:
    NetworkManager(mim::IMim& mim, LoggerPtr logger, const mim::ChannelPtr& serviceChannel, Network& network);
    NetworkManager(const NetworkManager&) = delete;
    NetworkManager& operator=(const NetworkManager&) = delete;
    ~NetworkManager();

    // Before the protocols start.
    void start();

private:
    // By channel id. A subscription lasts for as long as someone else holds the channel.
    using Subscribers = std::map<std::uint32_t, std::weak_ptr<mim::MimChannel>>;

    template <typename Message>
    void listen(const mim::ChannelPtr& channel, void (NetworkManager::*handler)(const Message&));
    void serveAsAllocator(const mim::ChannelPtr& publicChannel);

    void onFidsReady();
    void routeInputs(FidRange fids, const LocalFidStore::Requirements& requirements);
    void startPathDelayCompensation();
    void sendMsgLocalFids();

    void onRouteAnnouncement(const Uid& node, FidRange range);
    void onLinkDetected(const NeighbourLink& link);
    void requestNeighboursOfStrangers(const TopologyTree::Edges& edges);
    void validateFidRange(const Uid& node) const;
    void sendTopologyUpdates(const Topology::Edge& edge);
    void logTopology(std::uint32_t channelId) const;

    void onMsgRequestLocalFids(const MsgRequestLocalFids& request);
    void onMsgRequestFIDs(const MsgRequestFIDs& request);
    void onMsgRequestTopology(const MsgRequestTopology& request);
    void onMsgRequestNetworkConnectionStatus(const MsgRequestNetworkConnectionStatus& request);
    void onMsgReallocateFids(const MsgReallocateFids& request);
    void onMsgRouteFidToLink(const MsgRouteFidToLink& request);
    void onResetServiceBroadcast(const services::ResetServiceBroadcastMsg& message);

    mim::IMim& mMim;
    LoggerPtr mLogger;
    Network& mNetwork;
    TopologyTree mTree;
    ConnectionStatus mConnectionStatus;
    // Discovered, but not yet placed in the tree.
    std::set<Uid> mDiscoveredNodes;
    Subscribers mLocalFidSubscribers;
    Subscribers mTopologySubscribers;
    std::vector<std::unique_ptr<mim::ISubscriber>> mListeners;
};

}  // namespace cmb::hsnwm
