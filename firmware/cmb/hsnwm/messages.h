// The middleware messages of network management. A request is answered on the channel `replyCh`, and goes to the
// service channel unless its comment names another.
#pragma once

#include "cmb/hsnwm/topology.h"
#include "cmb/mim/availability_client.h"

namespace cmb::hsnwm {

constexpr std::uint32_t kStartupProgressChannel = 100;
constexpr std::uint32_t kNetworkPublicChannel = 112;
constexpr std::uint32_t kResetBroadcastChannel = 115;

// The value of the `UintMessage` on `kStartupProgressChannel` that lets the network start.
constexpr std::uint32_t kStartupProgressNetwork = 2;

struct MsgNetworkServiceRequest : mim::MsgServiceRequest<MsgNetworkServiceRequest> {
    static constexpr std::string_view kTypeName = "cmb::hsnwm::MsgNetworkServiceRequest";
};

struct MsgNetworkServiceChannel : mim::MsgServiceChannel<MsgNetworkServiceChannel> {
    static constexpr std::string_view kTypeName = "cmb::hsnwm::MsgNetworkServiceChannel";
};

using NetworkServiceBroker = mim::Broker<MsgNetworkServiceRequest, MsgNetworkServiceChannel>;

// Answered whenever this node has been given FIDs, for as long as the asker holds the reply channel.
struct MsgRequestLocalFids : mim::Message<MsgRequestLocalFids> {
    static constexpr std::string_view kTypeName = "cmb::hsnwm::MsgRequestLocalFids";
    static auto fields(auto& self) { return std::tie(self.replyCh); }

    [[nodiscard]] std::string str() const override { return cc::concat("MsgRequestLocalFids(replyCh=", replyCh, ")"); }

    std::uint32_t replyCh = 0;
};

struct MsgLocalFids : mim::Message<MsgLocalFids> {
    static constexpr std::string_view kTypeName = "cmb::hsnwm::MsgLocalFids";
    static auto fields(auto& self) { return std::tie(self.fidRange); }

    [[nodiscard]] std::string str() const override { return cc::concat("MsgLocalFids(fidRange=", fidRange, ")"); }

    FidRange fidRange;
};

// Answered at once, and again when that node restarts.
struct MsgRequestNetworkConnectionStatus : mim::Message<MsgRequestNetworkConnectionStatus> {
    static constexpr std::string_view kTypeName = "cmb::hsnwm::MsgRequestNetworkConnectionStatus";
    static auto fields(auto& self) { return std::tie(self.nodeId, self.replyCh); }

    Uid nodeId;
    std::uint32_t replyCh = 0;
};

struct MsgNetworkConnectionStatus : mim::Message<MsgNetworkConnectionStatus> {
    static constexpr std::string_view kTypeName = "cmb::hsnwm::MsgNetworkConnectionStatus";
    static auto fields(auto& self) { return std::tie(self.nodeId, self.isNodeDiscoveryStarted); }

    [[nodiscard]] std::string str() const override {
        return cc::concat("MsgNetworkConnectionStatus(nodeId=", nodeId,
                          ", isNodeDiscoveryStarted=", isNodeDiscoveryStarted ? "true" : "false", ")");
    }

    Uid nodeId;
    bool isNodeDiscoveryStarted = false;
};

// Answered with `MsgTopology`, and then with `MsgTopologyUpdate` for each new or changed edge.
struct MsgRequestTopology : mim::Message<MsgRequestTopology> {
    static constexpr std::string_view kTypeName = "cmb::hsnwm::MsgRequestTopology";
    static auto fields(auto& self) { return std::tie(self.replyCh); }

    std::uint32_t replyCh = 0;
};

struct MsgTopology : mim::Message<MsgTopology> {
    static constexpr std::string_view kTypeName = "cmb::hsnwm::MsgTopology";
    static auto fields(auto& self) { return std::tie(self.topology); }

    Topology topology;
};

struct MsgTopologyUpdate : mim::Message<MsgTopologyUpdate> {
    static constexpr std::string_view kTypeName = "cmb::hsnwm::MsgTopologyUpdate";
    static auto fields(auto& self) { return std::tie(self.edge); }

    [[nodiscard]] std::string str() const override { return cc::concat("MsgTopologyUpdate(", edge.str(), ")"); }

    Topology::Edge edge;
};

// On `kNetworkPublicChannel` of a node that allocates FIDs.
struct MsgRequestFIDs : mim::Message<MsgRequestFIDs> {
    static constexpr std::string_view kTypeName = "cmb::hsnwm::MsgRequestFIDs";
    static auto fields(auto& self) { return std::tie(self.nodeId, self.replyCh); }

    Uid nodeId;
    std::uint32_t replyCh = 0;
};

struct MsgReplyFIDs : mim::Message<MsgReplyFIDs> {
    static constexpr std::string_view kTypeName = "cmb::hsnwm::MsgReplyFIDs";
    static auto fields(auto& self) { return std::tie(self.nodeId, self.fidRange); }

    Uid nodeId;
    FidRange fidRange;
};

// Compacts the private ranges, and asks for the shared FIDs of the named nodes by their slot numbers.
struct MsgReallocateFids : mim::Message<MsgReallocateFids> {
    static constexpr std::string_view kTypeName = "cmb::hsnwm::MsgReallocateFids";
    static auto fields(auto& self) { return std::tie(self.slots, self.replyCh); }

    std::map<Uid, std::uint16_t> slots;
    std::uint32_t replyCh = 0;
};

struct MsgAllocatedFids : mim::Message<MsgAllocatedFids> {
    static constexpr std::string_view kTypeName = "cmb::hsnwm::MsgAllocatedFids";
    static auto fields(auto& self) { return std::tie(self.nodes); }

    std::map<Uid, HsNetworkNode> nodes;
};

// On `kNetworkPublicChannel`: this node is to receive the FID on that DMA channel.
struct MsgRouteFidToLink : mim::Message<MsgRouteFidToLink> {
    static constexpr std::string_view kTypeName = "cmb::hsnwm::MsgRouteFidToLink";
    static auto fields(auto& self) { return std::tie(self.fid, self.linkIndex); }

    std::uint16_t fid = 0;
    std::uint8_t linkIndex = 0;
};

}  // namespace cmb::hsnwm

namespace cmb::services {

// On `kResetBroadcastChannel`.
struct ResetServiceBroadcastMsg : mim::Message<ResetServiceBroadcastMsg> {
    enum class Type : std::uint8_t { DisableDiscovery = 0, EnableDiscovery = 1 };

    static constexpr std::string_view kTypeName = "cmb::services::ResetServiceBroadcastMsg";
    static auto fields(auto& self) { return std::tie(self.type); }

    Type type = Type::DisableDiscovery;
};

}  // namespace cmb::services
