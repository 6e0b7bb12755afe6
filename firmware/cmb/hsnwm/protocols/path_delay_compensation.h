// Path-delay compensation: a node times one frame's way to its uplink neighbour, and corrects its clock by that.
#pragma once

#include "cmb/hsnwm/hardware/time_sync_control.h"
#include "cmb/hsnwm/protocols/network_management_protocol.h"

namespace cmb::hsnwm {

class PathDelayCompensation final : public NetworkManagementProtocol {
public:
    PathDelayCompensation(const ProtocolContext& context, TimeSyncControl& timeSync);
    ~PathDelayCompensation() override { detach(); }

    // The FID at which responses reach this node. No request is sent without one.
    void setPdcPrivateFid(std::uint16_t fid);
    // Forgets the delay and measures until it is known again. Nothing on a root, or while the protocol is stopped.
    void restartMeasurement();

private:
    struct Pdu;

    void onStart() override;
    void onStop() override;
    void handleTimeout() override;
    void handleMessage(const Header& header, cc::ByteView payload) override;

    void handleRequest(const Pdu& request, const Header& header);
    void handleResponse(const Pdu& response);
    void sendPdcMessage(const Pdu& pdu, std::uint16_t dstFid, Priority priority);
    void stopMeasurement();

    TimeSyncControl& mTimeSync;
    // The number of links between the root and this node.
    std::uint8_t mTimeLevel;
    std::uint8_t mSequenceNumber = 0;
    std::atomic<bool> mMayMeasure{false};
    bool mPrivateFidSet = false;
};

}  // namespace cmb::hsnwm
