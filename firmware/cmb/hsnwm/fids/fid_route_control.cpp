#include "cmb/hsnwm/fids/fid_route_control.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace cmb::hsnwm {
namespace {

using cal::hsbus::kPortBridge;
using soc::bit;

constexpr FidRange kAllFids{0, kRoutableFids.last};

constexpr std::uint32_t kBridge = bit(kPortBridge);
constexpr std::uint32_t kExternalPort = bit(18);
constexpr std::uint32_t kHorizontalPorts = bit(17) | kExternalPort;
constexpr std::uint32_t kPortsWithoutManagement = bit(19) | bit(20) | bit(21);
// Their decoder value is the index of a FIFO.
constexpr std::uint32_t kFifoPorts = bit(19) | bit(20) | kBridge | bit(cal::hsbus::kPortUartBridge);

// Its digits only: the line's text holds the "0x".
struct Hex {
    std::uint32_t value;
};

cc::TextStream& operator<<(cc::TextStream& stream, Hex number) {
    std::array<char, 2 * sizeof number.value> digits{};
    const char* end = std::to_chars(digits.begin(), digits.end(), number.value, 16).ptr;
    return stream.write(digits.data(), static_cast<std::size_t>(end - digits.data()));
}

}  // namespace

FidRouteControl::FidRouteControl(LoggerPtr logger, std::unique_ptr<IHsBusSwitch> hsBusSwitch, IPortControl& ports)
    : mLogger(std::move(logger)), mSwitch(std::move(hsBusSwitch)), mPorts(ports) {}

void FidRouteControl::init() {
    mLogger->makeLine1() << "FidRouteControl::init(): Clear configuration for FIDs [31, 799]";
    clearInputRoutes();
    clearOutputRoutes();
    clearBlockedFids();
    configureStaticFids();
}

void FidRouteControl::configureStaticFids() {
    const std::uint32_t ports = (portMask(true) | portMask(false)) & ~kPortsWithoutManagement;
    mLogger->makeLine1() << "FidRouteControl::init(): Set static configuration for FIDs [" << kStaticFids.first << ", "
                         << kStaticFids.last << "]: forwardMask=0x" << Hex{ports};

    for (std::uint16_t fid = kStaticFids.first; fid <= kStaticFids.last; ++fid) {
        if (fid == kFidPathDelay) {
            // On record, because the uplink is added to it later.
            applyRoute(fid, {kBridge, 0});
        } else {
            const RouteInfo route = staticRoute(fid, ports);
            mSwitch->setFidConfiguration(fid, route.forwardMask, route.blockMask);
            for (const auto& [id, port] : mPorts.getPorts()) {
                if (const unsigned count = port->settings().subPortCount; count != 0 && (ports & bit(id)) != 0) {
                    mSwitch->setFidDecoder(fid, id, bit(count) - 1);
                }
            }
        }
        mSwitch->setFidDecoder(fid, kPortBridge, 0);
    }
}

// The broadcasts of an area neither enter nor leave by the ports of another.
FidRouteControl::RouteInfo FidRouteControl::staticRoute(std::uint16_t fid, std::uint32_t ports) {
    const auto has = [ports](std::uint32_t wanted) { return (ports & wanted) == wanted; };
    const auto only = [&](std::uint32_t area) {
        return has(area) ? RouteInfo{area | kBridge, ports & ~(area | kBridge)} : RouteInfo{0, ports};
    };
    switch (fid) {
        case kFidVerticalDiscovery:
        case kFidVerticalRoutes:
            return has(kHorizontalPorts) ? RouteInfo{ports & ~kHorizontalPorts, kHorizontalPorts} : RouteInfo{ports, 0};
        case kFidHorizontalDiscovery:
        case kFidHorizontalRoutes: return only(kHorizontalPorts);
        case kFidExternalDiscovery:
        case kFidExternalRoutes: return only(kExternalPort);
        default: return {ports, 0};
    }
}

void FidRouteControl::storeInputRoute(std::uint16_t fid, CalHsBusPortId_t port, std::uint8_t fifoIndex) {
    constexpr Refusals kInputRefusals{
        "FidRouteControl::storeInputRoute(): Invalid FID: 0x",
        "FidRouteControl::storeInputRoute(): port ",
    };
    const PortSettings* settings = checkedPort(kInputRefusals, kRoutableFids.contains(fid), fid, port);
    if (settings == nullptr) {
        return;
    }
    if (!settings->isInput()) {
        mLogger->makeLine5() << "FidRouteControl::storeInputRoute(): port " << +port
                             << " configured for output but used as input";
        return;
    }
    addInputFid(fid);
    widenRoute(fid, {bit(port), 0});
    if ((kFifoPorts & bit(port)) != 0) {
        applyFidDecoderValue(fid, port, fifoIndex);
    }
}

void FidRouteControl::storeOutputRoute(std::uint16_t fid, CalHsBusPortId_t port, std::uint8_t subPort) {
    constexpr Refusals kOutputRefusals{
        "FidRouteControl::storeOutputRoute(): Invalid FID: 0x",
        "FidRouteControl::storeOutputRoute(): port ",
    };
    const PortSettings* settings =
        checkedPort(kOutputRefusals, kRoutableFids.contains(fid) || fid == kFidPathDelay, fid, port);
    if (settings == nullptr) {
        return;
    }
    if (settings->isInput()) {
        mLogger->makeLine5() << "FidRouteControl::storeOutputRoute(): port " << +port
                             << " configured for input but used as output";
        return;
    }
    widenRoute(fid, {bit(port), 0});
    if (settings->subPortCount != 0) {
        applyFidDecoderValue(fid, port, bit(subPort) | mFidDecoderValues[{fid, port}]);
    }
}

void FidRouteControl::blockFidFromPort(std::uint16_t fid, CalHsBusPortId_t port) {
    constexpr Refusals kBlockRefusals{
        "FidRouteControl::blockFidFromPort(): Invalid FID: 0x",
        "FidRouteControl::blockFidFromPort(): port ",
    };
    if (checkedPort(kBlockRefusals, kRoutableFids.contains(fid), fid, port) != nullptr) {
        widenRoute(fid, {0, bit(port)});
    }
}

void FidRouteControl::clearInputRoutes() {
    const std::uint32_t inputs = portMask(true);
    for (const FidRange& range : mInputFidRanges) {
        narrowRoutes(range, {inputs, 0});
    }
    mInputFidRanges.clear();
    clearDecoders(inputs, "clearInputRoutes(): clear FID decoder value, FID: 0x");
    mLogger->makeLine1() << "clearInputRoutes(): Input routes cleared. mRoutes.size()=" << mRoutes.size();
}

void FidRouteControl::clearOutputRoutes() {
    const std::uint32_t outputs = portMask(false);
    narrowRoutes(kAllFids, {outputs, 0});
    clearDecoders(outputs, "clearOutputRoutes(): disable subport route, FID: 0x");
    mLogger->makeLine1() << "clearOutputRoutes(): Output routes cleared. mRoutes.size()=" << mRoutes.size();
}

void FidRouteControl::clearBlockedFids() {
    narrowRoutes(kAllFids, {0, UINT32_MAX});
}

const PortSettings* FidRouteControl::checkedPort(const Refusals& refusals, bool fidIsValid, std::uint16_t fid,
                                                 CalHsBusPortId_t port) const {
    if (!fidIsValid) {
        mLogger->makeLine5() << refusals.invalidFid << Hex{fid};
        return nullptr;
    }
    if (!mPorts.hasPort(port)) {
        mLogger->makeLine5() << refusals.port << +port << " does not exists/ is not configured!";
        return nullptr;
    }
    return &mPorts.getPort(port).settings();
}

std::uint32_t FidRouteControl::portMask(bool inputs) const {
    std::uint32_t mask = 0;
    for (const auto& [id, port] : mPorts.getPorts()) {
        mask |= port->settings().isInput() == inputs ? bit(id) : 0;
    }
    return mask;
}

void FidRouteControl::addInputFid(std::uint16_t fid) {
    const auto range = std::find_if(mInputFidRanges.begin(), mInputFidRanges.end(),
                                    [fid](const FidRange& known) { return fid <= known.last + 1; });
    if (range == mInputFidRanges.end() || fid + 1 < range->first) {
        mInputFidRanges.insert(range, {fid, fid});
        return;
    }
    *range = {std::min(range->first, fid), std::max(range->last, fid)};
    if (const auto next = std::next(range); next != mInputFidRanges.end() && next->first == range->last + 1) {
        range->last = next->last;
        mInputFidRanges.erase(next);
    }
}

void FidRouteControl::widenRoute(std::uint16_t fid, RouteInfo ports) {
    const RouteInfo route = mRoutes[fid];
    applyRoute(fid, {route.forwardMask | ports.forwardMask, route.blockMask | ports.blockMask});
}

void FidRouteControl::narrowRoutes(FidRange fids, RouteInfo ports) {
    for (auto entry = mRoutes.lower_bound(fids.first); entry != mRoutes.end() && entry->first <= fids.last;) {
        const RouteInfo& route = entry->second;
        applyRoute(entry->first, {route.forwardMask & ~ports.forwardMask, route.blockMask & ~ports.blockMask});
        entry = route == RouteInfo{} ? mRoutes.erase(entry) : std::next(entry);
    }
}

void FidRouteControl::applyRoute(std::uint16_t fid, RouteInfo info) {
    if (RouteInfo& recorded = mRoutes[fid]; recorded != info) {
        mLogger->makeLine1() << "applyRoute(): FID: 0x" << Hex{fid} << ", forwardMask: 0x" << Hex{info.forwardMask}
                             << ", blockMask: 0x" << Hex{info.blockMask};
        mSwitch->setFidConfiguration(fid, info.forwardMask, info.blockMask);
        recorded = info;
    }
}

void FidRouteControl::applyFidDecoderValue(std::uint16_t fid, CalHsBusPortId_t port, std::uint32_t value) {
    if (std::uint32_t& recorded = mFidDecoderValues[{fid, port}]; recorded != value) {
        mLogger->makeLine1() << "applyFidDecoderValue(): FID: 0x" << Hex{fid} << ", port: " << +port
                             << ", value: " << value;
        mSwitch->setFidDecoder(fid, port, value);
        recorded = value;
    }
}

void FidRouteControl::clearDecoders(std::uint32_t ports, const char* logText) {
    for (auto entry = mFidDecoderValues.begin(); entry != mFidDecoderValues.end();) {
        const auto [fid, port] = entry->first;
        if ((ports & bit(port)) == 0) {
            ++entry;
            continue;
        }
        mLogger->makeLine1() << logText << Hex{fid} << ", port: " << +port << ", value: 0";
        mSwitch->setFidDecoder(fid, port, 0);
        entry = mFidDecoderValues.erase(entry);
    }
}

}  // namespace cmb::hsnwm
