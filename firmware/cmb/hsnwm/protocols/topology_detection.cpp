#include "cmb/hsnwm/protocols/topology_detection.h"

namespace cmb::hsnwm {

using hostinfra::link::kHopNeighbours;

TopologyDetection::TopologyDetection(const ProtocolContext& context, HsNetworkDatabase& database,
                                     TimeSyncControl& timeSync, IPortControl& ports)
    : NetworkManagementProtocol(context, "TopologyDetection", kFidTopology,
                                hostinfra::link::L3ProtocolId_t::TopologyDetection),
      mDatabase(database),
      mTimeSync(timeSync),
      mPorts(ports) {}

void TopologyDetection::requestNeighbours(const std::set<Uid>& nodes) {
    for (const Uid& node : nodes) {
        if (node == mLocalNode) {
            mLogger->makeLine1() << "TopologyDetection::requestNeighbours - sendNeighbourRequest ";
            sendNeighbourRequest();
        } else if (mPending.insert(node).second) {
            mLogger->makeLine2() << "Topology Detection pending for node " << node;
        }
    }
}

void TopologyDetection::onStart() {
    mLogger->makeLine2() << "Topology Detection start";
    if (isAllocator(mRole)) {
        startTimer();
    }
}

void TopologyDetection::onStop() {
    mLogger->makeLine2() << "Topology Detection stop";
    stopTimer();
}

void TopologyDetection::handleTimeout() {
    for (auto node = mPending.begin(); node != mPending.end();) {
        TopologyControl control;
        while (node != mPending.end() && control.count < TopologyControl::kMaxNodes) {
            control.nodes[control.count++] = *node++;
        }
        sendControl(control);
    }
}

void TopologyDetection::handleMessage(const Header& header, cc::ByteView payload) {
    if (payload.empty()) {
        mLogger->makeLine1() << "Invalid Topology Detection message, length: 0";
        return;
    }
    cc::ByteReader reader(payload);
    const TopologyCode code{reader.u8()};
    mLogger->makeLine1() << "Topology Detection received FCode " << nameOf(code) << ", via port "
                         << +header.ingressPort;
    switch (code) {
        case TopologyCode::ControlBroadcast:
        case TopologyCode::Control: handleControl(code, reader); break;
        case TopologyCode::OldNeighbourRequest:
        case TopologyCode::NeighbourRequest: handleNeighbourRequest(code, reader, header); break;
        case TopologyCode::OldNeighbourResponse: break;
        case TopologyCode::NeighbourResponse: handleNeighbourResponse(reader, header); break;
        case TopologyCode::OldUpdate:
        case TopologyCode::Update: handleUpdate(code, reader); break;
        default: logUnexpected(code); break;
    }
}

void TopologyDetection::handleControl(TopologyCode code, cc::ByteReader& reader) {
    const std::size_t length = reader.remaining();
    if (isRoot(mRole)) {
        logUnexpected(code);
    } else if (length < TopologyControl::kHeadSize) {
        mLogger->makeLine1() << "Invalid TOPOLOGY_CONTROL length: " << length;
    } else if (length == TopologyControl::kHeadSize && code == TopologyCode::Control) {
        mLogger->makeLine1() << "TOPOLOGY_CONTROL Count missing";
    } else if (const auto control = TopologyControl::decode(code, reader); !control) {
        mLogger->makeLine1() << "Invalid TOPOLOGY_CONTROL UID list";
    } else if (control->isFor(mLocalNode) && control->requestNeighbours && mTimeSync.isPathDelayCompensated()) {
        sendNeighbourRequest();
    }
}

void TopologyDetection::handleNeighbourRequest(TopologyCode code, cc::ByteReader& reader, const Header& header) {
    const std::size_t length = reader.remaining();
    const auto request = NeighbourRequest::decode(reader);
    if (!request) {
        mLogger->makeLine1() << "Invalid NEIGHBOUR_REQUEST length: " << length;
        return;
    }
    if (isBusy()) {
        return;
    }
    const bool isOld = code == TopologyCode::OldNeighbourRequest;
    const NeighbourResponse response{isOld ? TopologyCode::OldNeighbourResponse : TopologyCode::NeighbourResponse,
                                     *request, mLocalNode,
                                     ingressOf(header, isOld ? "Invalid port number for OLD_NEIGHBOUR_RESPONSE."
                                                             : "Invalid port number for NEIGHBOUR_RESPONSE.")};
    mLogger->makeLine1() << (isOld ? "Sending OLD_NEIGHBOUR_RESPONSE" : "Sending NEIGHBOUR_RESPONSE");
    sendMessage(response, kFidTopology, kHopNeighbours);
}

void TopologyDetection::handleNeighbourResponse(cc::ByteReader& reader, const Header& header) {
    const std::size_t length = reader.remaining();
    const auto response = NeighbourResponse::decode(reader);
    if (!response) {
        mLogger->makeLine1() << "Invalid NEIGHBOUR_RESPONSE length: " << length;
        return;
    }
    if (!isExpected(*response)) {
        return;
    }
    if (response->end.direction > TopologyDirection::INTERNAL) {
        mLogger->makeLine1() << "Invalid link direction " << static_cast<unsigned>(response->end.direction)
                             << " in NEIGHBOUR_RESPONSE from " << response->responder;
    }

    if (isAllocator(mRole)) {
        const LinkEnd ownEnd = ingressOf(header, "Invalid source port in NEIGHBOUR_RESPONSE.");
        mDatabase.processTopologyDetection(linkOf(mLocalNode, {response->responder, ownEnd, response->end}));
    }
    if (mRole == NodeRole::SubdriveMaster && response->end.direction != TopologyDirection::E) {
        mLogger->makeLine1() << "Subdrive master ignoring neighbour response not from West.";
    } else if (!isRoot(mRole)) {
        sendUpdate(*response, header);
    }
}

bool TopologyDetection::isExpected(const NeighbourResponse& response) const {
    const NeighbourRequest& request = response.request;
    if (request.requester != mLocalNode) {
        mLogger->makeLine1() << "handleNeighbourResponse: Response for " << request.requester;
        return false;
    }
    if (request.sequenceNumber != mRequestSequenceNumber) {
        mLogger->makeLine1() << "Unexpected seqNo " << request.sequenceNumber << " (expected " << mRequestSequenceNumber
                             << ") in NEIGHBOUR_RESPONSE from " << response.responder;
        return false;
    }
    return true;
}

void TopologyDetection::handleUpdate(TopologyCode code, cc::ByteReader& reader) {
    if (!isAllocator(mRole)) {
        return;
    }
    const bool isOld = code == TopologyCode::OldUpdate;
    if (reader.remaining() < TopologyUpdate::kHeadSize) {
        mLogger->makeLine1() << (isOld ? "Invalid OLD_TOPOLOGY_UPDATE length: " : "Invalid TOPOLOGY_UPDATE length: ")
                             << reader.remaining();
        return;
    }
    const auto update = TopologyUpdate::decode(code, reader);
    if (!update) {
        mLogger->makeLine1() << (isOld ? "Invalid OLD_TOPOLOGY_UPDATE neighbour list"
                                       : "Invalid TOPOLOGY_UPDATE neighbour list");
        return;
    }
    if (update->count == 0) {
        return;
    }

    if (code == TopologyCode::Update) {
        mLogger->makeLine2() << "TopologyUpdate from: " << update->reporter;
    }
    mPending.erase(update->reporter);
    for (const TopologyUpdate::Entry& entry : update->links()) {
        const NeighbourLink link = linkOf(update->reporter, entry);
        if (isOld) {
            if (link.disc != (kSrcDiscovered | kDstDiscovered)) {
                mLogger->makeLine2() << "Skipping processing of TopologyUpdate(OLD) for unknown link " << link;
                continue;
            }
            mLogger->makeLine1() << "Processing known link " << link;
        }
        mDatabase.processTopologyDetection(link);
    }
}

void TopologyDetection::sendControl(TopologyControl& control) {
    if (isBusy()) {
        return;
    }
    control.sequenceNumber = ++mControlSequenceNumber;
    for (const Uid& node : control.addressed()) {
        mLogger->makeLine2() << "sendTopologyControl to " << node;
    }
    mLogger->makeLine1() << "Sending TOPOLOGY_CONTROL, count = " << +control.count;
    sendMessage(control, kFidTopology);
}

void TopologyDetection::sendNeighbourRequest() {
    if (!isBusy()) {
        mLogger->makeLine1() << "Sending NEIGHBOUR_REQUEST";
        sendMessage(NeighbourRequest{mLocalNode, ++mRequestSequenceNumber}, kFidTopology, kHopNeighbours);
    }
}

void TopologyDetection::sendUpdate(const NeighbourResponse& response, const Header& header) {
    mLogger->makeLine1() << "Sending Topology Update";
    if (isBusy()) {
        return;
    }
    TopologyUpdate update{mLocalNode, ++mUpdateSequenceNumber, 1};
    update.entries[0] = {response.responder, ingressOf(header, "Invalid local port number for TOPOLOGY_UPDATE."),
                         response.end};
    mLogger->makeLine1() << "Sending TOPOLOGY_UPDATE, count = 1";
    sendMessage(update, kFidTopology);
}

LinkEnd TopologyDetection::ingressOf(const Header& header, const char* complaint) const {
    LinkEnd end{header.subPort, header.ingressPort};
    if (mPorts.hasPort(end.port)) {
        end.direction = mPorts.getPort(end.port).settings().direction;
    } else {
        mLogger->makeLine5() << complaint;
    }
    return end;
}

NeighbourLink TopologyDetection::linkOf(const Uid& reporter, const TopologyUpdate::Entry& entry) const {
    const auto& [neighbour, src, dst] = entry;
    const auto disc = static_cast<std::uint8_t>((mDatabase.isNodeDiscovered(reporter) ? kSrcDiscovered : 0) |
                                                (mDatabase.isNodeDiscovered(neighbour) ? kDstDiscovered : 0));
    return {reporter, neighbour, src.port, dst.port, src.subPort, dst.subPort, src.direction, dst.direction, disc};
}

void TopologyDetection::logUnexpected(TopologyCode code) const {
    mLogger->makeLine1() << "Unexpected Topology Detection message, FCode: " << static_cast<unsigned>(code);
}

}  // namespace cmb::hsnwm
