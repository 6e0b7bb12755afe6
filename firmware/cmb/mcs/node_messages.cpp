#include "cmb/mcs/node_messages.h"

namespace cmb {
namespace {

std::string routeText(const auto& route) {
    return cc::concat("hostNodeAdr=", route.hostNodeAdr, ", localNodeAdr=", route.localNodeAdr,
                      ", state=", route.state.str());
}

}  // namespace

std::string mcs::RouteStatus::str() const {
    return "NodeData(" + routeText(*this) + ")";
}

std::string mcs::MsgNodeTable::NodeTable::str() const {
    std::string text = cc::concat("NodeTable:\n - mHostNode=(", mHostNode.first, ", ", mHostNode.second.str(), ")");
    for (const auto& [node, data] : NodeMap) {
        text += cc::concat("\n - NodeMap[", node, "].", data.str());
    }
    return text;
}

std::string mcs::MsgNodeConnectionStatus::str() const {
    return cc::concat("MsgNodeConnectionStatus(nodeId=", nodeId, ", ", routeText(*this));
}

std::string mcs::MsgHostConnectionStatus::str() const {
    return cc::concat("MsgHostConnectionStatus(localNodeId=", localNodeId, ", ", routeText(*this));
}

std::string nms::MsgNodeData::str() const {
    return cc::concat("MsgNodeData(found=", found ? "True" : "False", ", nodeId=", nodeId,
                      ", HostNodeAdr=", HostNodeAdr, ", LocalNodeAdr=", LocalNodeAdr, ", state=", state.str());
}

}  // namespace cmb
