#include "cmb/hsnwm/hardware/time_sync_control.h"

namespace cmb::hsnwm {

TimeSyncControl::TimeSyncControl(LoggerPtr logger, NodeRole role, std::unique_ptr<IHsNetworkTime> time,
                                 IPortControl& ports)
    : mLogger(std::move(logger)), mRole(role), mTime(std::move(time)), mPorts(ports), mCompensated(isRoot(role)) {}

void TimeSyncControl::setPdcFid(std::uint16_t fid) {
    for (const auto& [id, port] : mPorts.getPorts()) {
        port->setTimeStampFid(fid);
    }
}

std::uint32_t TimeSyncControl::getPortRxTimeStamp(CalHsBusPortId_t port) const {
    return mPorts.hasPort(port) ? mPorts.getPort(port).getRxTimeStamp() : 0;
}

bool TimeSyncControl::isSyncReceived() const {
    return isRoot(mRole) || mPorts.getUplinkPort().takeSyncReceived();
}

void TimeSyncControl::compensatePathDelay(std::uint32_t remoteTimeStamp) {
    if (isRoot(mRole)) {
        mLogger->makeLine5() << "TimeSyncControl: Path delay compensation not needed in master node.";
        return;
    }
    // Without the present setting our clock lags by one delay, and the frame took another.
    const std::uint32_t local = mPorts.getUplinkPort().getTxTimeStamp();
    const std::uint32_t difference = remoteTimeStamp - local + (remoteTimeStamp < local ? mTime->getTimeRange() : 0);
    const std::uint32_t delay = (mTime->getPathDelay() + difference) / 2;
    if (delay > UINT16_MAX) {
        resetPathDelay();
        mLogger->makeLine5() << "TimeSyncControl: Path delay calculation result out of range.";
        return;
    }
    mTime->setPathDelay(static_cast<std::uint16_t>(delay));
    mCompensated = true;
    mLogger->makeLine2() << "TimeSyncControl: Path delay set to value " << delay;
}

void TimeSyncControl::resetPathDelay() {
    if (!isRoot(mRole)) {
        mTime->setPathDelay(0);
        mCompensated = false;
    }
}

}  // namespace cmb::hsnwm
