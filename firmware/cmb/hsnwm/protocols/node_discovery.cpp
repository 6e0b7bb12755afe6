#include "cmb/hsnwm/protocols/node_discovery.h"

namespace cmb::hsnwm {
namespace {

// The FIDs on which a role sends controls and answers requests, in the order of sending.
std::span<const std::uint16_t> servedFids(NodeRole role) {
    static constexpr std::array kFids{kFidExternalDiscovery, kFidVerticalDiscovery, kFidHorizontalDiscovery,
                                      kFidDiscoveryBroadcast};
    switch (role) {
        case NodeRole::ExternalMaster: return kFids;
        case NodeRole::Master:
        case NodeRole::SubdriveMaster: return std::span(kFids).subspan(1);
        case NodeRole::VerticalMaster: return std::span(kFids).subspan(1, 1);
        default: return {};
    }
}

FidRangeArea areaServedOn(std::uint16_t fid) {
    switch (fid) {
        case kFidExternalDiscovery: return FidRangeArea::External;
        case kFidHorizontalDiscovery: return FidRangeArea::Horizontal;
        default: return FidRangeArea::Vertical;
    }
}

}  // namespace

NodeDiscovery::NodeDiscovery(const ProtocolContext& context, HsNetworkDatabase& database, LocalFidStore& store,
                             IPortControl& ports)
    : NetworkManagementProtocol(context, "NodeDiscovery", kFidDiscoveryBroadcast,
                                hostinfra::link::L3ProtocolId_t::NodeDiscovery),
      mDatabase(database),
      mStore(store),
      mPorts(ports),
      mRequestHandlingEnabled(isAllocator(mRole)) {}

void NodeDiscovery::resetDiscovery(const Uid& node) {
    mLogger->makeLine2() << "Send ResetDiscovery for node: " << node;
    sendControl({node, ControlPdu::kReset, ControlPdu::Command::Start, 0});
}

void NodeDiscovery::enableDiscovery() {
    if (!mRequestHandlingEnabled && isAllocator(mRole)) {
        mLogger->makeLine2() << "Node Discovery request handling enabled";
        mRequestHandlingEnabled = true;
    }
}

void NodeDiscovery::disableDiscovery() {
    if (mRequestHandlingEnabled) {
        mLogger->makeLine2() << "Node Discovery request handling disabled";
        mRequestHandlingEnabled = false;
    }
}

void NodeDiscovery::onStart() {
    mLogger->makeLine2() << "Node Discovery start";
    setHandledFids({kFidDiscoveryBroadcast, kFidVerticalDiscovery, kFidHorizontalDiscovery, kFidExternalDiscovery});
    if (isRoot(mRole)) {
        allocateOwnFids();
    }
    if (isAllocator(mRole)) {
        resetDiscovery(UID_ALL_ONES);
    }
    if (!isRoot(mRole)) {
        startTimer();
    }
}

void NodeDiscovery::onStop() {
    mLogger->makeLine2() << "Node Discovery stop";
    stopTimer();
}

void NodeDiscovery::allocateOwnFids() {
    mDatabase.processNodeDiscovery(mLocalNode, mStore.getPrivateFidCount(), mStore.getCapabilities(),
                                   mStore.getSharedFidTopics(), FidRangeArea::External);
    mStore.setPrivateFids(mDatabase.getNodeInfo(mLocalNode).privateFids);
    for (const SharedFidTopic topic : mStore.getSharedFidTopics()) {
        mStore.setSharedFids(topic, mDatabase.getSharedFids(mLocalNode, topic));
    }
}

void NodeDiscovery::handleTimeout() {
    if (isBusy()) {
        return;
    }
    const TopicList& topics = mStore.getSharedFidTopics();
    const DiscoveryRequest request{mLocalNode, mStore.getCapabilities(),
                                   static_cast<std::uint8_t>(mStore.getPrivateFidCount()),
                                   cc::bytesAt(topics.data(), topics.size())};
    if (mRole == NodeRole::SubdriveMaster) {
        if (mExternalRequestCount++ == 0) {
            mLogger->makeLine2() << "Sent EXTERNAL NODE DISCOVERY 256 times more";
        }
        broadcast(request, kFidExternalDiscovery);
    } else if (mRole == NodeRole::PowerBusFollower) {
        mLogger->makeLine2() << "Send VERTICAL_NODE_DISCOVERY";
        broadcast(request, kFidVerticalDiscovery);
    } else {
        mLogger->makeLine2() << "Send HORIZONTAL_NODE_DISCOVERY";
        broadcast(request, kFidHorizontalDiscovery);
    }
}

void NodeDiscovery::sendControl(const ControlPdu& control) {
    if (isBusy()) {
        return;
    }
    for (const std::uint16_t fid : servedFids(mRole)) {
        broadcast(control, fid);
    }
}

void NodeDiscovery::handleMessage(const Header& header, cc::ByteView payload) {
    cc::ByteReader reader(payload);
    const DiscoveryCode code{reader.u8()};
    const Uid node = readUid(reader);
    if (!reader.ok()) {
        return;
    }
    mLogger->makeLine1() << "NodeDiscovery::handleMessage: " << nameOf(code);
    mLogger->makeLine1() << "NodeDiscovery::handleMessage: dstFid: " << header.dstFid;
    mLogger->makeLine1() << "NodeDiscovery::handleMessage: uid: " << node;

    if (code == DiscoveryCode::Request || code == DiscoveryCode::OldRequest) {
        const auto request = DiscoveryRequest::decode(code, node, reader);
        if (acceptsRequest(node, header.dstFid) && request) {
            handleRequest(code, *request, header.dstFid);
        }
    } else if (code == DiscoveryCode::Control && !isRoot(mRole)) {
        if (const auto control = ControlPdu::decode(node, reader); control && control->isFor(mLocalNode)) {
            handleControl(*control);
        }
        if (node == UID_ALL_ONES) {
            mDatabase.processOtherNodeRestarted(node);
        }
    } else if ((code == DiscoveryCode::Response || code == DiscoveryCode::OldResponse) && !isRoot(mRole)) {
        if (node != mLocalNode) {
            mDatabase.processOtherNodeRestarted(node);
        } else if (const auto response = DiscoveryResponse::decode(code, node, reader)) {
            handleResponse(*response, header.ingressPort);
        }
    }
}

void NodeDiscovery::handleControl(const ControlPdu& control) {
    if (control.reset == ControlPdu::kReset) {
        mStore.clearFids();
        mLogger->makeLine1() << "NodeDiscovery::handleControl: reset";
    }

    controlTimer(control);
    if (control.intervalMs != 0) {
        mLogger->makeLine1() << "NodeDiscovery::handleControl: request interval updated to " << period().count()
                             << " ms";
    }
    if (control.command == ControlPdu::Command::Stop) {
        mLogger->makeLine1() << "NodeDiscovery::handleControl: stop";
    } else if (control.command == ControlPdu::Command::Start) {
        mLogger->makeLine1() << "NodeDiscovery::handleControl: start";
    } else if (control.intervalMs != 0 && isTimerRunning()) {
        mLogger->makeLine1() << "NodeDiscovery::handleControl: new refresh period";
    }

    if (isAllocator(mRole)) {
        mLogger->makeLine1() << "NodeDiscovery::handleControl: Forward node discovery reset";
        sendControl(control);
    }
}

void NodeDiscovery::handleResponse(const DiscoveryResponse& response, CalHsBusPortId_t ingressPort) {
    // With such a grant nobody could reach this node, so it must go on asking.
    if (!kRoutableFids.contains(response.privateFids) || response.privateFids.size() < mStore.getPrivateFidCount()) {
        return;
    }
    mPorts.setUplinkPort(ingressPort);
    mStore.setPrivateFids(response.privateFids);

    const TopicList& topics = mStore.getSharedFidTopics();
    SharedFidTable shared{};
    if (response.topicCount == topics.size()) {
        for (std::size_t i = 0; i < topics.size(); ++i) {
            shared.at(indexOf(topics[i])) = response.ranges[i];
            mStore.setSharedFids(topics[i], response.ranges[i]);
        }
    }
    if (isAllocator(mRole)) {
        mDatabase.updateDatabase(mLocalNode, {response.privateFids, shared, mStore.getCapabilities(), topics});
    }
    stopTimer();
}

bool NodeDiscovery::acceptsRequest(const Uid& node, std::uint16_t fid) {
    const auto served = servedFids(mRole);
    const bool isServed = fid == kFidDiscoveryBroadcast || std::find(served.begin(), served.end(), fid) != served.end();
    // A node that is still asking for its own FIDs answers nobody.
    if (!mRequestHandlingEnabled || isTimerRunning() || !isServed) {
        return false;
    }
    // A request on the broadcast FID is answered only the second time, so that one on an area's FID can come first.
    if (!mPendingRequests.erase(node) && fid == kFidDiscoveryBroadcast) {
        mPendingRequests[node] = true;
        return false;
    }
    return true;
}

void NodeDiscovery::handleRequest(DiscoveryCode code, const DiscoveryRequest& request, std::uint16_t fid) {
    TopicList topics(request.topics.size());
    std::transform(request.topics.begin(), request.topics.end(), topics.begin(),
                   [](std::uint8_t topic) { return SharedFidTopic{topic}; });
    mDatabase.processNodeDiscovery(request.node, request.privateFidCount, request.capabilities, topics,
                                   areaServedOn(fid));
    if (!mDatabase.isNodeDiscovered(request.node) || isBusy()) {
        return;
    }

    DiscoveryResponse response{
        .code = code == DiscoveryCode::OldRequest ? DiscoveryCode::OldResponse : DiscoveryCode::Response,
        .node = request.node,
        .privateFids = mDatabase.getNodeInfo(request.node).privateFids};
    for (const SharedFidTopic topic : topics) {
        response.ranges[response.topicCount++] =
            isKnown(topic) ? mDatabase.getSharedFids(request.node, topic) : FidRange{};
        response.hadUnknownTopic = response.hadUnknownTopic || !isKnown(topic);
    }
    broadcast(response, fid);
    mLogger->makeLine1() << "NodeDiscovery::sendResponse:replyFid " << fid
                         << " ,fcode: " << static_cast<unsigned>(response.code);
}

}  // namespace cmb::hsnwm
