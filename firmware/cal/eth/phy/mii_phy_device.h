// What the PHY drivers have in common: register access and the steps that only need the standard registers.
#pragma once

#include <memory>
#include <optional>
#include <utility>

#include "cal/eth/phy/phy_access.h"
#include "cal/eth/phy/phy_device.h"

namespace cal {

class MiiPhyDevice : public IPhyDevice {
public:
    MiiPhyDevice(std::shared_ptr<IPhyAccess> access, std::uint32_t address);

    bool getLinkUp(bool* up) override;
    bool setAdvertisement(std::uint32_t speeds, std::uint32_t duplexes) override;

protected:
    static constexpr std::uint16_t kAllBits = 0xFFFF;

    // Register numbers above 31 name extended registers, which are reached through the indirect access.
    [[nodiscard]] std::optional<std::uint16_t> read(std::uint16_t reg);
    [[nodiscard]] bool write(std::uint16_t reg, std::uint16_t value);
    [[nodiscard]] bool readFlag(std::uint16_t reg, std::uint16_t bit, bool* flag);
    [[nodiscard]] bool modify(std::uint16_t reg, std::uint16_t clear, std::uint16_t set);
    // Like modify, but leaves out a write that would change nothing.
    [[nodiscard]] bool update(std::uint16_t reg, std::uint16_t clear, std::uint16_t set);
    // Polls for five seconds until the bit has the wanted state.
    [[nodiscard]] bool waitFor(std::uint16_t reg, std::uint16_t bit, bool wanted);

    // Learns the modes that can be advertised. Answers whether the chip negotiates, or nothing on a failed read.
    [[nodiscard]] std::optional<bool> readCapabilities();
    // Resets the chip through its control register, in which other bits can be changed by the same write.
    [[nodiscard]] bool resetAndWait(std::uint16_t clear, std::uint16_t set);

private:
    std::optional<std::uint16_t> select(std::uint16_t reg);

    std::shared_ptr<IPhyAccess> mAccess;
    std::uint32_t mAddress;
    std::uint16_t mCapabilities = 0;
};

// Makes the driver `Device` for the chip whose two identifier registers read `kIdentifier1` and `kIdentifier2`.
template <typename Device, std::uint16_t kIdentifier1, std::uint16_t kIdentifier2>
struct PhyDeviceFactory {
    // Null for the identifier of another chip.
    static std::unique_ptr<IPhyDevice> create(std::shared_ptr<IPhyAccess> access, std::uint32_t address,
                                              std::uint16_t identifier1, std::uint16_t identifier2) {
        if (identifier1 != kIdentifier1 || identifier2 != kIdentifier2) {
            return nullptr;
        }
        return std::make_unique<Device>(std::move(access), address);
    }
};

}  // namespace cal
