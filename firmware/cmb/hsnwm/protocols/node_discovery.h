// Node discovery: a node without FIDs asks for them periodically, and a node that can allocate answers.
#pragma once

#include "cmb/hsnwm/bounded_map.h"
#include "cmb/hsnwm/fids/hs_network_database.h"
#include "cmb/hsnwm/fids/local_fid_store.h"
#include "cmb/hsnwm/hardware/port_control.h"
#include "cmb/hsnwm/protocols/discovery_pdus.h"
#include "cmb/hsnwm/protocols/network_management_protocol.h"

namespace cmb::hsnwm {

class NodeDiscovery final : public NetworkManagementProtocol {
public:
    NodeDiscovery(const ProtocolContext& context, HsNetworkDatabase& database, LocalFidStore& store,
                  IPortControl& ports);
    ~NodeDiscovery() override { detach(); }

    // Makes that node, or every node for `UID_ALL_ONES`, drop its FIDs and ask again.
    void resetDiscovery(const Uid& node);
    // Whether requests are answered. A follower never answers.
    void enableDiscovery();
    void disableDiscovery();

private:
    static constexpr std::size_t kMaxPendingRequests = 64;

    void onStart() override;
    void onStop() override;
    void handleTimeout() override;
    void handleMessage(const Header& header, cc::ByteView payload) override;

    void allocateOwnFids();
    void sendControl(const ControlPdu& control);
    void handleControl(const ControlPdu& control);
    void handleResponse(const DiscoveryResponse& response, CalHsBusPortId_t ingressPort);
    [[nodiscard]] bool acceptsRequest(const Uid& node, std::uint16_t fid);
    void handleRequest(DiscoveryCode code, const DiscoveryRequest& request, std::uint16_t fid);

    HsNetworkDatabase& mDatabase;
    LocalFidStore& mStore;
    IPortControl& mPorts;
    bool mRequestHandlingEnabled;
    std::uint8_t mExternalRequestCount = 0;
    // The nodes that have asked once on the broadcast FID.
    BoundedMap<Uid, bool> mPendingRequests{kMaxPendingRequests};
};

}  // namespace cmb::hsnwm
