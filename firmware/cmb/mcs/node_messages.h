// What module control tells about nodes and their routes. A channel that is not known has the id 0.
#pragma once

#include <map>

#include "cmb/mim/route/connection_state.h"
#include "cmb/mim/service_messages.h"
#include "cmb/serialize/uid.h"

namespace cmb::mcs {

struct MsgModuleControlServiceRequest : mim::MsgServiceRequest<MsgModuleControlServiceRequest> {
    static constexpr std::string_view kTypeName = "cmb::mcs::MsgModuleControlServiceRequest";
};

struct MsgModuleControlServiceChannel : mim::MsgServiceChannel<MsgModuleControlServiceChannel> {
    static constexpr std::string_view kTypeName = "cmb::mcs::MsgModuleControlServiceChannel";
};

struct MsgRequestNodeTable : mim::Message<MsgRequestNodeTable> {
    static constexpr std::string_view kTypeName = "cmb::mcs::MsgRequestNodeTable";

    [[nodiscard]] std::string str() const override { return "MsgRequestNodeTable()"; }
};

struct RouteStatus {
    static auto fields(auto& self) { return std::tie(self.hostNodeAdr, self.localNodeAdr, self.state); }

    [[nodiscard]] std::string str() const;

    std::uint32_t hostNodeAdr = 0;
    std::uint32_t localNodeAdr = 0;
    mim::NodeConnectionState state;
};

struct MsgNodeTable : mim::Message<MsgNodeTable> {
    using NodeData = RouteStatus;

    struct NodeTable {
        static auto fields(auto& self) { return std::tie(self.NodeMap, self.mHostNode); }

        [[nodiscard]] std::string str() const;

        std::map<Uid, NodeData> NodeMap;
        std::pair<Uid, NodeData> mHostNode;
    };

    static constexpr std::string_view kTypeName = "cmb::mcs::MsgNodeTable";
    static auto fields(auto& self) { return std::tie(self.mNodeTable); }

    [[nodiscard]] std::string str() const override { return "MsgNodeTable(mNodeTable=" + mNodeTable.str() + ")"; }

    NodeTable mNodeTable;
};

struct MsgNodeConnectionStatus : mim::Message<MsgNodeConnectionStatus> {
    static constexpr std::string_view kTypeName = "cmb::hsnwm::MsgNodeConnectionStatus";
    static auto fields(auto& self) { return std::tie(self.nodeId, self.hostNodeAdr, self.localNodeAdr, self.state); }

    [[nodiscard]] std::string str() const override;

    Uid nodeId;
    std::uint32_t hostNodeAdr = 0;
    std::uint32_t localNodeAdr = 0;
    mim::NodeConnectionState state;
};

struct MsgHostConnectionStatus : mim::Message<MsgHostConnectionStatus> {
    static constexpr std::string_view kTypeName = "cmb::hsnwm::MsgHostConnectionStatus";
    static auto fields(auto& self) {
        return std::tie(self.localNodeId, self.hostNodeAdr, self.localNodeAdr, self.state);
    }

    [[nodiscard]] std::string str() const override;

    Uid localNodeId;
    std::uint32_t hostNodeAdr = 0;
    std::uint32_t localNodeAdr = 0;
    mim::NodeConnectionState state;
};

}  // namespace cmb::mcs

namespace cmb::nms {

struct MsgNodeData : mim::Message<MsgNodeData> {
    static constexpr std::string_view kTypeName = "cmb::nms::MsgReplyNodeData";
    static auto fields(auto& self) {
        return std::tie(self.found, self.nodeId, self.HostNodeAdr, self.LocalNodeAdr, self.state);
    }

    [[nodiscard]] std::string str() const override;

    bool found = false;
    Uid nodeId;
    std::uint32_t HostNodeAdr = 0;
    std::uint32_t LocalNodeAdr = 0;
    mim::NodeConnectionState state;
};

// About a node that is not on the HS bus. Only `nodeId` and `state` mean anything here.
struct MsgNonNetworkingNodeStatus : mim::Message<MsgNonNetworkingNodeStatus> {
    static constexpr std::string_view kTypeName = "cmb::nms::MsgNonNetworkingNodeStatus";
    static auto fields(auto& self) { return std::tie(self.nodeId, self.secondId, self.value, self.state); }

    Uid nodeId;
    Uid secondId;
    std::uint32_t value = 0;
    mim::NodeConnectionState state;
    // Does not leave the node.
    std::uint8_t flag = 0;
};

namespace commission {

struct MsgCommissionCmd : mim::Message<MsgCommissionCmd> {
    static constexpr std::string_view kTypeName = "cmb::nms::commission::MsgCommissionCmd";
};

}  // namespace commission
}  // namespace cmb::nms
