// The network time: the master's clock as it arrives over the uplink, plus the path delay.
#pragma once

#include "cal/timer/time.h"

namespace cmb::hsnwm {

class IHsNetworkTime {
public:
    virtual ~IHsNetworkTime() = default;

    virtual void setPathDelay(std::uint16_t delay) = 0;
    [[nodiscard]] virtual std::uint16_t getPathDelay() = 0;
    // The value at which the time wraps to 0.
    [[nodiscard]] virtual std::uint32_t getTimeRange() const = 0;
};

class HsNetworkTime final : public IHsNetworkTime {
public:
    void setPathDelay(std::uint16_t delay) override { mTime.writeRegister4(delay); }
    [[nodiscard]] std::uint16_t getPathDelay() override { return mTime.readRegister4(); }
    [[nodiscard]] std::uint32_t getTimeRange() const override { return mTime.counterModulus(); }

private:
    cal::ITime& mTime = cal::Time::instance();
};

}  // namespace cmb::hsnwm
