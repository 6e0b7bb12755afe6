#include "cmb/hsnwm/manager/network_manager.h"

#include "cmb/async/guarded.h"

namespace cmb::hsnwm {

template <typename Message>
void NetworkManager::listen(const mim::ChannelPtr& channel, void (NetworkManager::*handler)(const Message&)) {
    mListeners.push_back(mMim.listen<Message>(channel, [this, handler](const Message& message) {
        async::runGuarded(*mLogger, "NetworkManager: ", [&] { (this->*handler)(message); });
    }));
}

NetworkManager::NetworkManager(mim::IMim& mim, LoggerPtr logger, const mim::ChannelPtr& serviceChannel,
                               Network& network)
    : mMim(mim),
      mLogger(std::move(logger)),
      mNetwork(network),
      mTree(network.localNode, network.database, mLogger),
      mConnectionStatus(mim) {
    mMim.registerMessage<MsgRequestFIDs>();
    mMim.registerMessage<MsgReallocateFids>();
    mNetwork.store.registerLocalFidsReadyHandler([this] { onFidsReady(); });
    mNetwork.database.handlers().otherNodeRestarted = [this](const Uid& node) {
        mConnectionStatus.onOtherNodeRestarted(node);
    };

    const mim::ChannelPtr publicChannel =
        mMim.allocChannel(kNetworkPublicChannel, "HsNetworkManagementService public channel");
    if (isAllocator(mNetwork.role)) {
        serveAsAllocator(publicChannel);
    }
    listen(serviceChannel, &NetworkManager::onMsgRequestTopology);
    listen(serviceChannel, &NetworkManager::onMsgRequestLocalFids);
    listen(serviceChannel, &NetworkManager::onMsgRequestNetworkConnectionStatus);
    listen(serviceChannel, &NetworkManager::onMsgReallocateFids);
    listen(publicChannel, &NetworkManager::onMsgRouteFidToLink);
}

NetworkManager::~NetworkManager() {
    mNetwork.store.registerLocalFidsReadyHandler(nullptr);
    mNetwork.database.handlers() = {};
}

void NetworkManager::serveAsAllocator(const mim::ChannelPtr& publicChannel) {
    HsNetworkDatabase::Handlers& handlers = mNetwork.database.handlers();
    handlers.nodeDiscovered = [this](const Uid& node) {
        if (node != mNetwork.localNode) {
            mDiscoveredNodes.insert(node);
        }
    };
    handlers.routesAnnounced = [this](const Uid& node, FidRange range) { onRouteAnnouncement(node, range); };
    handlers.linkDetected = [this](const NeighbourLink& link) { onLinkDetected(link); };
    listen(mMim.allocChannel(kResetBroadcastChannel, "Reset broadcast channel"),
           &NetworkManager::onResetServiceBroadcast);
    listen(publicChannel, &NetworkManager::onMsgRequestFIDs);
}

void NetworkManager::start() {
    mNetwork.routes.init();
    if (isRoot(mNetwork.role)) {
        mNetwork.ports->setUplinkPort(cal::hsbus::kNoPort);
    }
}

void NetworkManager::onFidsReady() {
    mLogger->makeLine1() << "NetworkManager::onFidsReady()";
    const LocalFidStore& store = mNetwork.store;
    mNetwork.routes.clearOutputRoutes();
    // A node that was reset keeps its old inputs, and announces them, until it has new ones.
    if (!store.getPrivateFids().isNone()) {
        mNetwork.routes.clearInputRoutes();
        routeInputs(store.getPrivateFids(), store.getPrivateRequirements());
        for (const auto& [topic, requirements] : store.getSharedRequirements()) {
            routeInputs(store.getSharedFids(topic), requirements);
        }
        if (!isRoot(mNetwork.role)) {
            async::runGuarded(*mLogger, "Failed to start Path Delay Compensation process: ", [this] {
                startPathDelayCompensation();
            });
        }
    }
    sendMsgLocalFids();
}

// A grant may be larger than what was asked for.
void NetworkManager::routeInputs(FidRange fids, const LocalFidStore::Requirements& requirements) {
    const std::size_t count = fids.first == 0 ? 0 : std::min<std::size_t>(fids.size(), requirements.size());
    for (std::size_t i = 0; i < count; ++i) {
        for (CalHsBusPortId_t port = 0; port <= cal::hsbus::kPortUartBridge; ++port) {
            if ((requirements[i].inputPorts & soc::bit(port)) != 0) {
                mNetwork.routes.storeInputRoute(static_cast<std::uint16_t>(fids.first + i), port,
                                                requirements[i].fifoIndex);
            }
        }
    }
}

void NetworkManager::startPathDelayCompensation() {
    mNetwork.routes.storeOutputRoute(kFidPathDelay, mNetwork.ports->getUplinkPort().settings().id, 0);
    mNetwork.pathDelay.setPdcPrivateFid(static_cast<std::uint16_t>(mNetwork.store.getPrivateFids().first + 1));
    mNetwork.pathDelay.restartMeasurement();
}

void NetworkManager::sendMsgLocalFids() {
    const FidRange fids = mNetwork.store.getPrivateFids();
    if (mLocalFidSubscribers.empty()) {
        mLogger->makeLine4() << "sendMsgLocalFids NO fid subscribers are available, send aborted!";
        return;
    }
    if (fids.isNone()) {
        mLogger->makeLine4() << "sendMsgLocalFids fids are NOT READY, send aborted!";
        return;
    }
    for (auto entry = mLocalFidSubscribers.begin(); entry != mLocalFidSubscribers.end();) {
        if (const mim::ChannelPtr channel = entry->second.lock()) {
            mLogger->makeLine1() << "sendMsgLocalFids ship(ch=" << entry->first << ", MsgLocalFids(" << fids.first
                                 << ", " << fids.last << ")";
            mMim.ship(channel, MsgLocalFids::make(fids));
            ++entry;
        } else {
            mLogger->makeLine1() << "sendMsgLocalFids garbage collected ch=" << entry->first;
            entry = mLocalFidSubscribers.erase(entry);
        }
    }
}

// An announcer that we do not know has its FIDs from before our restart, if its area is one that we serve.
void NetworkManager::onRouteAnnouncement(const Uid& node, FidRange range) {
    if (mNetwork.database.isNodeDiscovered(node)) {
        return;
    }
    const auto role = static_cast<unsigned>(mNetwork.role);
    if (isRoot(mNetwork.role)) {
        mLogger->makeLine2() << "Role: " << role << ". RouteAnnouncement from unknown node. Sending resetDiscovery to "
                             << node;
        mNetwork.discovery.resetDiscovery(node);
        return;
    }
    if (range.first < fidsOf(FidRangeArea::Vertical).first) {
        return;
    }

    const FidRangeArea area = areaOf(range.first);
    const bool isSubdriveMaster = mNetwork.role == NodeRole::SubdriveMaster;
    const bool isOurs = area == FidRangeArea::Vertical || (area == FidRangeArea::Horizontal && isSubdriveMaster);
    const cc::syslog::Level foreignLevel = isSubdriveMaster ? 0 : 1;
    mLogger->makeLine(isOurs ? cc::syslog::Level{2} : foreignLevel)
        << "Role: " << role << ". RouteAnnouncement from unknown node: " << node << " for area "
        << static_cast<unsigned>(area);
    if (isOurs) {
        mLogger->makeLine2() << "Sending ResetDiscovery to node: " << node;
        mNetwork.discovery.resetDiscovery(node);
    }
}

void NetworkManager::onLinkDetected(const NeighbourLink& link) {
    mLogger->makeLine1() << "Link detected between " << link.srcUid << " and " << link.dstUid;
    if (mNetwork.localNode == UID_ALL_ONES) {
        mLogger->makeLine5() << "NetworkManager root UID is invalid";
        return;
    }
    if (link.srcUid == UID_ALL_ONES || link.dstUid == UID_ALL_ONES) {
        mLogger->makeLine5() << "NetworkManager received an invalid link: source=" << link.srcUid
                             << ", neighbour=" << link.dstUid;
        return;
    }

    const TopologyTree::Edges newEdges = mTree.add(link);
    if (mNetwork.role == NodeRole::ExternalMaster) {
        requestNeighboursOfStrangers(newEdges);
    }
    for (const Topology::Edge& edge : newEdges) {
        mLogger->makeLine1() << "updateTopology found new edge " << edge.str();
        if ((edge.disc & kDstDiscovered) != 0) {
            validateFidRange(edge.dstId);
        }
        mLogger->makeLine2() << "Node ready: " << edge.dstId;
        mDiscoveredNodes.erase(edge.dstId);
        sendTopologyUpdates(edge);
    }
    mNetwork.topologyDetection.requestNeighbours(mDiscoveredNodes);
}

// The nodes behind a subdrive master have their FIDs from it, so only their links tell us of them.
void NetworkManager::requestNeighboursOfStrangers(const TopologyTree::Edges& edges) {
    std::set<Uid> strangers;
    for (const Topology::Edge& edge : edges) {
        if (!mDiscoveredNodes.contains(edge.dstId)) {
            strangers.insert(edge.dstId);
        }
    }
    mNetwork.topologyDetection.requestNeighbours(strangers);
}

void NetworkManager::validateFidRange(const Uid& node) const {
    const FidRange& fids = mNetwork.database.getNodeInfo(node).privateFids;
    if (fids.first == 0 || fids.last == 0) {
        throw std::logic_error("HsNetworkManagementService::onNodeReady: Remote FIDs not assigned.");
    }
}

void NetworkManager::sendTopologyUpdates(const Topology::Edge& edge) {
    std::erase_if(mTopologySubscribers, [](const auto& entry) { return entry.second.expired(); });
    for (const auto& [id, channel] : mTopologySubscribers) {
        mLogger->makeLine1() << "onNodeReady ship(ch=" << id << ", MsgTopologyUpdate(" << edge.str() << ")";
        mMim.ship(channel.lock(), MsgTopologyUpdate::make(edge));
    }
}

}  // namespace cmb::hsnwm
