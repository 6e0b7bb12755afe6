// Turns FID routes into the switch's tables. It remembers what it wrote, writes only changes, and can take them back.
// A FID that cannot be routed, or a port that is missing or faces the wrong way, is logged and changes nothing.
#pragma once

#include <map>

#include "cmb/hsnwm/hardware/hs_bus_switch.h"
#include "cmb/hsnwm/hardware/port_control.h"

namespace cmb::hsnwm {

class FidRouteControl {
public:
    FidRouteControl(LoggerPtr logger, std::unique_ptr<IHsBusSwitch> hsBusSwitch, IPortControl& ports);

    // Withdraws all routes, and sets up the static FIDs.
    void init();

    // The FIDs that this node receives: ascending, and neither overlapping nor adjacent.
    [[nodiscard]] const std::vector<FidRange>& getInputFidRanges() const { return mInputFidRanges; }

    void storeInputRoute(std::uint16_t fid, CalHsBusPortId_t port, std::uint8_t fifoIndex);
    // Ports and sub-ports accumulate.
    void storeOutputRoute(std::uint16_t fid, CalHsBusPortId_t port, std::uint8_t subPort);
    void blockFidFromPort(std::uint16_t fid, CalHsBusPortId_t port);

    void clearInputRoutes();
    void clearOutputRoutes();
    void clearBlockedFids();

private:
    struct RouteInfo {
        bool operator==(const RouteInfo&) const = default;

        std::uint32_t forwardMask = 0;
        std::uint32_t blockMask = 0;
    };

    // Each line of a refusal starts with one of these, so that it leads to the operation that refused.
    struct Refusals {
        const char* invalidFid;
        const char* port;
    };

    void configureStaticFids();
    [[nodiscard]] static RouteInfo staticRoute(std::uint16_t fid, std::uint32_t ports);

    [[nodiscard]] const PortSettings* checkedPort(const Refusals& refusals, bool fidIsValid, std::uint16_t fid,
                                                  CalHsBusPortId_t port) const;
    [[nodiscard]] std::uint32_t portMask(bool inputs) const;
    void addInputFid(std::uint16_t fid);

    void widenRoute(std::uint16_t fid, RouteInfo ports);
    void narrowRoutes(FidRange fids, RouteInfo ports);
    void applyRoute(std::uint16_t fid, RouteInfo info);
    void applyFidDecoderValue(std::uint16_t fid, CalHsBusPortId_t port, std::uint32_t value);
    void clearDecoders(std::uint32_t ports, const char* logText);

    LoggerPtr mLogger;
    std::unique_ptr<IHsBusSwitch> mSwitch;
    IPortControl& mPorts;
    std::map<std::uint16_t, RouteInfo> mRoutes;
    std::vector<FidRange> mInputFidRanges;
    std::map<std::pair<std::uint16_t, CalHsBusPortId_t>, std::uint32_t> mFidDecoderValues;
};

}  // namespace cmb::hsnwm
