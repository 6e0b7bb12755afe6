// The driver of the Micrel gigabit PHY.
#pragma once

#include "cal/eth/phy/mii_phy_device.h"

namespace cal {

class MicPhyDevice final : public MiiPhyDevice {
public:
    using MiiPhyDevice::MiiPhyDevice;

    bool init() override;
    bool reset() override;
    bool setForcedMode(phy::Speed speed, phy::Duplex duplex) override;
    bool setAdvertisement(std::uint32_t speeds, std::uint32_t duplexes) override;
    // The chip always finds the crossover by itself.
    bool setMdiMode(phy::MdiMode /*mode*/) override { return true; }
    // Waits for the negotiation to end, so it fails without a link partner.
    bool restartAutoNegotiation() override;
    bool getSpeed(std::uint32_t* megabits) override;
    bool getDuplex(bool* full) override;
};

using MicPhyDeviceFactory = PhyDeviceFactory<MicPhyDevice, 0x0022, 0x1622>;

}  // namespace cal
