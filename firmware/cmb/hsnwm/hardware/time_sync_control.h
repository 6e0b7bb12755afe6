// Computes the path delay from a frame's time stamps, and knows whether this node's time is right.
#pragma once

#include "cmb/hsnwm/hardware/hs_network_time.h"
#include "cmb/hsnwm/hardware/port_control.h"

namespace cmb::hsnwm {

class TimeSyncControl {
public:
    TimeSyncControl(LoggerPtr logger, NodeRole role, std::unique_ptr<IHsNetworkTime> time, IPortControl& ports);

    void setPdcFid(std::uint16_t fid);
    // 0 for a port that is not configured.
    [[nodiscard]] std::uint32_t getPortRxTimeStamp(CalHsBusPortId_t port) const;

    // Except on a root, these two throw std::runtime_error while there is no uplink port.
    [[nodiscard]] bool isSyncReceived() const;
    // From the time at which the last stamped frame that left by the uplink reached the neighbour.
    void compensatePathDelay(std::uint32_t remoteTimeStamp);

    [[nodiscard]] bool isPathDelayCompensated() const { return mCompensated; }
    void resetPathDelay();

private:
    LoggerPtr mLogger;
    NodeRole mRole;
    std::unique_ptr<IHsNetworkTime> mTime;
    IPortControl& mPorts;
    bool mCompensated;
};

}  // namespace cmb::hsnwm
