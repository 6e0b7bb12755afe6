// Route learning: every node announces the FIDs that it receives, and whoever hears that routes them towards it.
// A learned route stays until a control or a change of the node's own FIDs clears it.
#pragma once

#include <span>

#include "cmb/hsnwm/bounded_map.h"
#include "cmb/hsnwm/fids/fid_route_control.h"
#include "cmb/hsnwm/fids/hs_network_database.h"
#include "cmb/hsnwm/protocols/network_management_protocol.h"

namespace cmb::hsnwm {

class RouteLearning final : public NetworkManagementProtocol {
public:
    RouteLearning(const ProtocolContext& context, FidRouteControl& routes, HsNetworkDatabase& database);
    ~RouteLearning() override { detach(); }

private:
    static constexpr std::size_t kMaxCountedRanges = 64;

    void onStart() override;
    void onStop() override;
    void handleTimeout() override;
    void handleMessage(const Header& header, cc::ByteView payload) override;

    void sendAnnouncement(std::uint16_t fid);
    void handleControl(const ControlPdu& control);
    // Logs at most one line for the entries of a frame that it drops.
    void learn(const Uid& node, std::span<const FidRange> ranges, const Header& header);
    void learn(const Uid& node, FidRange range, const Header& header, bool firstOfMany);

    FidRouteControl& mRoutes;
    HsNetworkDatabase& mDatabase;
    // How often each announcement was heard: only every 256th is logged.
    BoundedMap<std::pair<Uid, FidRange>, std::uint8_t> mTimesHeard{kMaxCountedRanges};
};

}  // namespace cmb::hsnwm
