// The driver of the TI 10/100 Mbit/s PHY.
#pragma once

#include "cal/eth/phy/mii_phy_device.h"

namespace cal {

class TIPhyDevice final : public MiiPhyDevice {
public:
    using MiiPhyDevice::MiiPhyDevice;

    bool init() override;
    bool reset() override;
    bool setForcedMode(phy::Speed speed, phy::Duplex duplex) override;
    bool setMdiMode(phy::MdiMode mode) override;
    // Returns at once; getAutoNegotiationStatus tells how it goes.
    bool restartAutoNegotiation() override;
    bool getSpeed(std::uint32_t* megabits) override;
    bool getDuplex(bool* full) override;
    bool startSelfTest() override;
    bool getSelfTestErrors(std::uint32_t* errors) override;
    bool startLineDiagnostic() override;
    bool getLineDiagnosticState(bool* passed) override;
    bool getLineDiagnosticResult(std::int32_t* distance) override;
    bool setLoopback(bool on) override;
    bool setControlOption(bool on) override;
    // Bits 0 to 2 select pins; the lowest of the bits 3 to 6 that is set selects their mode.
    bool configurePins(std::uint32_t value) override;
    bool setPowerDown(bool on) override;
    bool getAutoNegotiationStatus(phy::NegotiationStatus* status) override;

private:
    bool awaitLineDiagnostic();
    [[nodiscard]] std::uint16_t powerDownBit() const;

    bool mPowerDown = false;  // Carried into every later write of the control register.
};

using TIPhyDeviceFactory = PhyDeviceFactory<TIPhyDevice, 0x2000, 0xA240>;

}  // namespace cal
