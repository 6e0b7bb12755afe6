#include "cmb/hsnwm/hardware/port_control.h"

#include <stdexcept>

#include "cc/text.h"

namespace cmb::hsnwm {

PortControl::PortControl(std::vector<std::unique_ptr<IHsBusPort>> ports) {
    for (auto& port : ports) {
        const PortSettings& settings = port->settings();
        if (hasPort(settings.id)) {
            throw std::invalid_argument("HS bus switch configuration has two ports with same port number.");
        }
        if (settings.direction > TopologyDirection::INTERNAL) {
            throw std::invalid_argument("HS bus port configuration has invalid direction.");
        }
        mPorts.emplace(settings.id, std::move(port));
    }
}

IHsBusPort& PortControl::getUplinkPort() const {
    if (mUplink == nullptr) {
        throw std::runtime_error("Trying to get uplink port which hasn't been set.");
    }
    return *mUplink;
}

void PortControl::setUplinkPort(CalHsBusPortId_t id) {
    if (mUplink != nullptr && mUplink->settings().id == id) {
        return;
    }
    if (id != cal::hsbus::kNoPort && !hasPort(id)) {
        throw std::invalid_argument("Trying to set uplink port using invalid port number.");
    }
    mUplink = id == cal::hsbus::kNoPort ? nullptr : &getPort(id);
    for (const auto& [portId, port] : mPorts) {
        port->setUplink(portId == id);
    }
}

IHsBusPort& PortControl::getPort(CalHsBusPortId_t id) const {
    if (!hasPort(id)) {
        throw std::invalid_argument(cc::concat("PortControl::getPort(port=", +id, ") port does not exist!"));
    }
    return *mPorts.at(id);
}

}  // namespace cmb::hsnwm
