// The side that becomes the route's master.
#include "cmb/mcs/host_delegation_follower.h"

namespace cmb::mcs {

void HostDelegationFollower::connectAsNodeA(const Request& request) {
    mLogger->makeLine1() << "on" << request.str();
    const Uid& peer = request.NodeIdB;
    if (!table().NodeMap.contains(peer) && table().NodeMap.size() >= kMaxPeers) {
        mLogger->makeLine5() << "onMsgModuleControlRequest: no room for a route to another node, ignoring: "
                             << request.str();
        return;
    }
    if (mRole == hsnwm::NodeRole::Master) {
        eraseStream(mLocalNode);
    }
    replaceRoute(peer, "), master route already registered - erasing route");
    eraseStream(peer);
    Stream created = createRouteStream("onMsgModuleControlRequest: Creating Host stream: srcFid=", peer, request.FidA,
                                       request.FidB, true);
    if (!created) {
        listenUnlessFollowing();
        return;
    }
    streams::IAsyncPDUStream& stream = *created;
    mReplyCh = mMim.allocChannel(request.PRCh, "replyCh");
    holdStream(peer, std::move(created));
    table().NodeMap[peer] = {};
    connectionStatusMaster(peer, mLocalNodeAdr, nullptr, mim::NodeConnectionState::NOT_CONNECTED);

    const auto passOn = [&](const char* failure, const mim::IMessage& message) {
        const bool written = write(stream, kModuleControlChannel, message);
        if (!written) {
            mLogger->makeLine4() << failure << request.NodeIdA << "to: " << peer;
        }
        return written;
    };
    if (!passOn("onMsgModuleControlRequest: FAILED sending MsgPrivateRange from: ",
                *mimchannelservice::MsgPrivateRange::make(peer, *mPrivateRanges.find(peer))) ||
        !passOn("onMsgModuleControlRequest: FAILED sending MsgModuleControlRequest from: ", request)) {
        endAttempt(peer);
    }
}

void HostDelegationFollower::onMsgModuleControlResponse(const Response& response) {
    if (!isKermit(response.MId)) {
        mLogger->makeLine5() << "onMsgModuleControlResponse: moduleId is not kermit on" << response.str();
        return;
    }
    mLogger->makeLine1() << "on" << response.str();
    const Uid& peer = response.SenderId;
    if (!mStreams.contains(peer)) {
        return;
    }
    const auto range = mPrivateRanges.find(peer);
    if (!range) {
        mLogger->makeLine5() << "on" << response.str() << "MsgPrivateRange was not received!";
        endAttempt(peer);
        return;
    }

    auto forwarded = Response::accepted(peer, response.Seq, response.MId);
    mLogger->makeLine0() << "ship(ch=" << mReplyCh->id() << ", " << forwarded->str() << ")";
    ship(mReplyCh, std::move(forwarded));

    NodeData& entry = table().NodeMap.try_emplace(peer, NodeData{.hostNodeAdr = mLocalNodeAdr}).first->second;
    entry.routeHandle = mMim.registerMimRouteMaster(
        peer, *range, mLocalNodeAdr, releaseStream(peer), response.MId == nms::McModuleId::ExternalKermit,
        [this](const auto&... report) { connectionStatusMaster(report...); });
}

void HostDelegationFollower::connectionStatusMaster(const Uid& node, const mim::ChannelPtr& hostNodeAdr,
                                                    const mim::ChannelPtr& localNodeAdr,
                                                    mim::NodeConnectionState state) {
    mLogger->makeLine1() << "connectionStatusMaster(nodeId=" << node << ", hostNodeAdr=" << idOf(hostNodeAdr)
                         << ", localNodeAdr=" << idOf(localNodeAdr) << ", state=" << state.str() << ")";
    auto status = MsgNodeConnectionStatus::make(node, idOf(hostNodeAdr), idOf(localNodeAdr), state);
    if (const auto entry = table().NodeMap.find(node); entry != table().NodeMap.end()) {
        entry->second.update(hostNodeAdr, localNodeAdr, state);
        mLogger->makeLine2() << "NodeConnectionStatusMaster to Follower: " << status->str();
    } else {
        mLogger->makeLine4() << "Callback from unknown Follower(nodeId=" << node << ")";
        status->state = mim::NodeConnectionState::NOT_CONNECTED;
    }
    publish(*status);
    ship(mReplyCh, std::move(status));
    // A lost route has removed itself, and with it the stream.
    if (state == mim::NodeConnectionState::DISCONNECTED) {
        listenUnlessFollowing();
    }
}

}  // namespace cmb::mcs
