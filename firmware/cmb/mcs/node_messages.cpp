#include "cmb/mcs/node_messages.h"

namespace cmb {

std::string mcs::RouteStatus::str() const {
    return cc::concat("NodeData(hostNodeAdr=", hostNodeAdr, ", localNodeAdr=", localNodeAdr, ", state=", state.str(),
                      ")");
}

std::string mcs::MsgNodeTable::NodeTable::str() const {
    std::string text = cc::concat("NodeTable:\n - mHostNode=(", mHostNode.first, ", ", mHostNode.second.str(), ")");
    for (const auto& [node, data] : NodeMap) {
        text += cc::concat("\n - NodeMap[", node, "].", data.str());
    }
    return text;
}

std::string mcs::MsgNodeConnectionStatus::str() const {
    return cc::concat("MsgNodeConnectionStatus(nodeId=", nodeId, ", hostNodeAdr=", hostNodeAdr,
                      ", localNodeAdr=", localNodeAdr, ", state=", state.str());
}

std::string mcs::MsgHostConnectionStatus::str() const {
    return cc::concat("MsgHostConnectionStatus(localNodeId=", localNodeId, ", hostNodeAdr=", hostNodeAdr,
                      ", localNodeAdr=", localNodeAdr, ", state=", state.str());
}

std::string nms::MsgNodeData::str() const {
    return cc::concat("MsgNodeData(found=", found ? "True" : "False", ", nodeId=", nodeId,
                      ", HostNodeAdr=", HostNodeAdr, ", LocalNodeAdr=", LocalNodeAdr, ", state=", state.str());
}

}  // namespace cmb
