// The side that follows.
#include "cmb/mcs/host_delegation_follower.h"

namespace cmb::mcs {

void HostDelegationFollower::connectAsNodeB(const Request& request) {
    mLogger->makeLine1() << "on" << request.str();
    const Uid& host = request.NodeIdA;
    eraseStream(mLocalNode);
    // There is one follower route. An earlier host's would take the frames of a new host with the same function id.
    if (mFollowedNode) {
        replaceRoute(*std::exchange(mFollowedNode, std::nullopt),
                     "), follower route already registered - erasing route");
    }
    replaceRoute(host, "), follower route already registered - erasing route");
    const auto stayReachable = gsl::finally([this] {
        if (!mFollowedNode) {
            setupListenStream();
        }
    });

    Stream stream = createRouteStream("onMsgModuleControlRequest: Creating Follower stream: srcFid=", host,
                                      request.FidB, request.FidA, false);
    if (!stream) {
        return;
    }
    table().mHostNode = {mLocalNode, NodeData{.localNodeAdr = mLocalNodeAdr}};
    table().NodeMap[host] = {};

    const auto response = Response::accepted(mLocalNode, request.Seq, request.MId);
    mLogger->makeLine0() << "stream(src=" << request.FidB << ", dst=" << request.FidA
                         << ")->write(onCh=" << request.PRCh << ", " << response->str() << ")";
    if (!write(*stream, request.PRCh, *response)) {
        mLogger->makeLine4() << "onMsgModuleControlRequest, FAILED sending MsgModuleControlRequest from: " << host
                             << "to: " << request.NodeIdB;
    }
    table().mHostNode.second.routeHandle = mMim.registerMimRouteFollower(
        host, mLocalNodeAdr, std::move(stream), request.MId == nms::McModuleId::ExternalKermit,
        [this](const auto&... report) { connectionStatusFollower(report...); });
    mFollowedNode = host;
    mHandshakeDeadline->start(kHandshakeDeadline);
}

// A host that was answered and then never finished the handshake, or gave it up, would keep every other host out.
void HostDelegationFollower::onHandshakeOverdue() {
    if (!mFollowedNode) {
        return;
    }
    mLogger->makeLine4() << "host(nodeId=" << *mFollowedNode
                         << ") did not finish the route's handshake, removing its route";
    unfollow();
    setupListenStream();
}

void HostDelegationFollower::connectionStatusFollower(const Uid& node, const mim::ChannelPtr& hostNodeAdr,
                                                      const mim::ChannelPtr& localNodeAdr,
                                                      mim::NodeConnectionState state) {
    if (state == mim::NodeConnectionState::CONNECTED) {
        mHandshakeDeadline->stop();
    } else if (state == mim::NodeConnectionState::ESTABLISHING && mFollowedNode) {
        // The host has started the handshake again, and must finish it as it had to at first.
        mHandshakeDeadline->start(kHandshakeDeadline);
    } else if (state == mim::NodeConnectionState::DISCONNECTED) {
        mHandshakeDeadline->stop();
        mLogger->makeLine2() << "host disconnected";
        setupListenStream();
    }
    table().mHostNode.first = mLocalNode;
    table().mHostNode.second.update(hostNodeAdr, localNodeAdr, state);

    const auto status = MsgNodeConnectionStatus::make(node, mim::kNoChannel, idOf(hostNodeAdr), state);
    if (const auto entry = table().NodeMap.find(node); entry != table().NodeMap.end()) {
        entry->second.update(nullptr, hostNodeAdr, state);
        mLogger->makeLine2() << "NodeConnectionStatusFollower: " << status->str();
    } else {
        mLogger->makeLine4() << "Callback from unknown node(nodeId=" << node << ")";
        status->state = mim::NodeConnectionState::NOT_CONNECTED;
    }
    publish(*status);

    auto hostStatus = MsgHostConnectionStatus::make(mLocalNode, idOf(hostNodeAdr), idOf(localNodeAdr), state);
    if (onHostStatus) {
        onHostStatus(*hostStatus);
    }
    ship(mServiceCh, std::move(hostStatus));
}

}  // namespace cmb::mcs
