// Topology detection: a node asks its direct neighbours who they are, and records the links or reports them upwards.
#pragma once

#include <set>

#include "cmb/hsnwm/fids/hs_network_database.h"
#include "cmb/hsnwm/hardware/time_sync_control.h"
#include "cmb/hsnwm/protocols/network_management_protocol.h"
#include "cmb/hsnwm/protocols/topology_pdus.h"

namespace cmb::hsnwm {

class TopologyDetection final : public NetworkManagementProtocol {
public:
    TopologyDetection(const ProtocolContext& context, HsNetworkDatabase& database, TimeSyncControl& timeSync,
                      IPortControl& ports);
    ~TopologyDetection() override { detach(); }

    // This node asks at once. Another is told to on every tick, and is pending until it has reported a link.
    void requestNeighbours(const std::set<Uid>& nodes);
    [[nodiscard]] bool isPending(const Uid& node) const { return mPending.contains(node); }

private:
    void onStart() override;
    void onStop() override;
    void handleTimeout() override;
    void handleMessage(const Header& header, cc::ByteView payload) override;

    void handleControl(TopologyCode code, cc::ByteReader& reader);
    void handleNeighbourRequest(TopologyCode code, cc::ByteReader& reader, const Header& header);
    void handleNeighbourResponse(cc::ByteReader& reader, const Header& header);
    [[nodiscard]] bool isExpected(const NeighbourResponse& response) const;
    void handleUpdate(TopologyCode code, cc::ByteReader& reader);

    void sendControl(TopologyControl& control);
    void sendNeighbourRequest();
    void sendUpdate(const NeighbourResponse& response, const Header& header);

    [[nodiscard]] LinkEnd ingressOf(const Header& header, const char* complaint) const;
    [[nodiscard]] NeighbourLink linkOf(const Uid& reporter, const TopologyUpdate::Entry& entry) const;
    void logUnexpected(TopologyCode code) const;

    HsNetworkDatabase& mDatabase;
    TimeSyncControl& mTimeSync;
    IPortControl& mPorts;
    std::set<Uid> mPending;
    std::uint16_t mRequestSequenceNumber = 0;
    std::uint16_t mUpdateSequenceNumber = 0;
    std::uint16_t mControlSequenceNumber = 0;
};

}  // namespace cmb::hsnwm
