// The node's ports, and which of them leads towards the master.
#pragma once

#include <map>

#include "cmb/hsnwm/hardware/hs_bus_port.h"

namespace cmb::hsnwm {

class IPortControl {
public:
    using Ports = std::map<CalHsBusPortId_t, std::unique_ptr<IHsBusPort>>;

    virtual ~IPortControl() = default;

    // Throws std::runtime_error while there is none.
    [[nodiscard]] virtual IHsBusPort& getUplinkPort() const = 0;
    // `kNoPort` for none. This and `getPort` throw std::invalid_argument for a port that is not configured.
    virtual void setUplinkPort(CalHsBusPortId_t id) = 0;
    [[nodiscard]] virtual IHsBusPort& getPort(CalHsBusPortId_t id) const = 0;
    [[nodiscard]] virtual const Ports& getPorts() const = 0;

    [[nodiscard]] bool hasPort(CalHsBusPortId_t id) const { return getPorts().contains(id); }
};

class PortControl final : public IPortControl {
public:
    // Throws std::invalid_argument for a repeated id or a direction that does not exist.
    explicit PortControl(std::vector<std::unique_ptr<IHsBusPort>> ports);

    [[nodiscard]] IHsBusPort& getUplinkPort() const override;
    void setUplinkPort(CalHsBusPortId_t id) override;
    [[nodiscard]] IHsBusPort& getPort(CalHsBusPortId_t id) const override;
    [[nodiscard]] const Ports& getPorts() const override { return mPorts; }

private:
    Ports mPorts;
    IHsBusPort* mUplink = nullptr;
};

}  // namespace cmb::hsnwm
