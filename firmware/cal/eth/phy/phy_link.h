// The PHY behind a MAC: finds the chip on the MDIO bus and turns numbered keys into calls of its driver.
#pragma once

#include <cstdint>
#include <memory>

#include "cal/eth/extended_link.h"
#include "cal/eth/phy/phy_access.h"
#include "cal/eth/phy/phy_device.h"

namespace cal {

namespace phy {

namespace keys {

enum class parameter : std::uint32_t {
    Init = 0,
    StartSelfTest = 1,
    StartLineDiagnostic = 2,
    ControlOption = 3,
    Reset = 5,
    StartAddress = 6,  // The first MDIO address that open looks at, 1 to 31.
    Loopback = 7,
    PinConfiguration = 8,
    Advertise = 9,  // Takes mode bits.
    LinkMode = 10,  // Takes mode bits.
    MdiMode = 11,
    PowerDown = 12,
};

enum class diagnostic : std::uint32_t {
    LinkUp = 0,
    LinkSpeed = 1,
    DuplexStatus = 2,
    SelfTestErrors = 3,
    LineDiagnosticResult = 4,
    PhyAddress = 5,
    AutoNegotiationStatus = 6,
};

}  // namespace keys

namespace mode {
inline constexpr std::uint32_t kNegotiate = 0x01;
inline constexpr std::uint32_t k1000Mbit = 0x02;
inline constexpr std::uint32_t k100Mbit = 0x04;
inline constexpr std::uint32_t k10Mbit = 0x08;
inline constexpr std::uint32_t kFullDuplex = 0x10;
inline constexpr std::uint32_t kHalfDuplex = 0x20;
}  // namespace mode

}  // namespace phy

using IPhyLink = ICalExtendedLink<phy::keys::parameter, phy::keys::diagnostic>;

// Until open has found a chip, every key but StartAddress gives false.
class PhyLink final : public IPhyLink {
public:
    explicit PhyLink(std::shared_ptr<IPhyAccess> access);

    // Takes the first PHY from the start address on; false when there is none or no driver knows it.
    bool open() override;
    bool close() override { return false; }
    bool setParameter(phy::keys::parameter key, std::uint32_t value) override;
    bool getParameter(phy::keys::parameter /*key*/, std::uint32_t* /*value*/) override { return false; }
    bool getDiagnostic(phy::keys::diagnostic key, std::uint32_t* value) override;

private:
    bool isPresent(std::uint32_t address);
    bool attachDriver(std::uint32_t address);
    bool setLinkMode(std::uint32_t mode);

    std::unique_ptr<IPhyDevice> mDevice;
    std::shared_ptr<IPhyAccess> mAccess;
    std::uint32_t mStartAddress = 1;
    std::uint32_t mFoundAddress = 0;
};

}  // namespace cal
