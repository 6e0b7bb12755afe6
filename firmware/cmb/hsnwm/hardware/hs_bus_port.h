// A configured port of this node's switch.
#pragma once

#include <optional>

#include "cal/hsbus/port.h"
#include "cmb/hsnwm/types.h"

namespace cmb::hsnwm {

struct PortSettings {
    // Such a port leads to this node itself, and has no block of its own.
    [[nodiscard]] bool isInput() const {
        return direction == TopologyDirection::INTERNAL && id != cal::hsbus::kPortUartBridge;
    }

    std::string name;
    CalHsBusPortId_t id = cal::hsbus::kNoPort;
    TopologyDirection direction = TopologyDirection::INTERNAL;
    std::uint8_t subPortCount = 0;
    // In Mbit/s; 0 takes the board's own value.
    std::uint16_t linkSpeed = 0;
    bool enabled = true;
};

// A port without a block ignores what it is told, and answers 0.
class IHsBusPort {
public:
    virtual ~IHsBusPort() = default;

    [[nodiscard]] virtual const PortSettings& settings() const = 0;
    virtual void setEnabled(bool enabled) = 0;
    virtual void setUplink(bool uplink) = 0;
    [[nodiscard]] virtual bool getControlBit1() const = 0;

    // Whether the time master's synchronisation has arrived since the last call.
    [[nodiscard]] virtual bool takeSyncReceived() = 0;
    // The port notes the network time at which the frames for this FID arrive and leave.
    virtual void setTimeStampFid(std::uint16_t fid) = 0;
    [[nodiscard]] virtual std::uint32_t getRxTimeStamp() const = 0;
    [[nodiscard]] virtual std::uint32_t getTxTimeStamp() const = 0;
};

class HsBusPort final : public IHsBusPort {
public:
    // Throws std::invalid_argument for a speed that does not exist, and std::runtime_error for a port that the board
    // does not have.
    HsBusPort(cc::syslog::ILogger& logger, PortSettings settings, std::uint16_t boardLinkSpeed);

    [[nodiscard]] const PortSettings& settings() const override { return mSettings; }
    void setEnabled(bool enabled) override;
    void setUplink(bool uplink) override;
    [[nodiscard]] bool getControlBit1() const override { return mBlock && mBlock->getCtrlBit1(); }

    [[nodiscard]] bool takeSyncReceived() override;
    void setTimeStampFid(std::uint16_t fid) override;
    [[nodiscard]] std::uint32_t getRxTimeStamp() const override { return mBlock ? mBlock->getStatus0() : 0; }
    [[nodiscard]] std::uint32_t getTxTimeStamp() const override { return mBlock ? mBlock->getStatus1() : 0; }

private:
    void openBlock();

    PortSettings mSettings;
    std::optional<CalHsBusPort> mBlock;
};

}  // namespace cmb::hsnwm
