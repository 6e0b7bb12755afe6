#include "cal/eth/phy/mii_phy_device.h"

#include <utility>

#include "cal/eth/phy/mii.h"
#include "cal/kernel/os.h"

namespace cal {
namespace {

constexpr std::uint16_t kLastDirectRegister = 31;
constexpr int kPollCount = 50;
constexpr int kPollIntervalMs = 100;
constexpr int kSettleAfterResetMs = 1;

std::uint16_t changed(std::uint16_t value, std::uint16_t clear, std::uint16_t set) {
    return static_cast<std::uint16_t>((value & ~clear) | set);
}

}  // namespace

MiiPhyDevice::MiiPhyDevice(std::shared_ptr<IPhyAccess> access, std::uint32_t address)
    : mAccess(std::move(access)), mAddress(address) {}

bool MiiPhyDevice::getLinkUp(bool* up) {
    return readFlag(mii::kStatus, mii::status::kLinkUp, up);
}

bool MiiPhyDevice::setAdvertisement(std::uint32_t speeds, std::uint32_t duplexes) {
    using namespace mii::ability;
    const unsigned bySpeed = mii::bitsIf(holds(speeds, phy::Speed::Mbit100), k100Full | k100Half) |
                             mii::bitsIf(holds(speeds, phy::Speed::Mbit10), k10Full | k10Half);
    const unsigned byDuplex = mii::bitsIf(holds(duplexes, phy::Duplex::Full), k100Full | k10Full) |
                              mii::bitsIf(holds(duplexes, phy::Duplex::Half), k100Half | k10Half);
    const auto offer = static_cast<std::uint16_t>((bySpeed & byDuplex & mCapabilities) | kBothPauseModes);
    return update(mii::kAdvertisement, kAllBits & ~kSelectorField, offer);
}

// Answers the direct register through which `reg` can now be reached.
std::optional<std::uint16_t> MiiPhyDevice::select(std::uint16_t reg) {
    if (reg <= kLastDirectRegister) {
        return reg;
    }
    const bool selected = mAccess->phyWrite(mAddress, mii::kIndirectControl, mii::indirect::kSelectAddress) &&
                          mAccess->phyWrite(mAddress, mii::kIndirectData, reg) &&
                          mAccess->phyWrite(mAddress, mii::kIndirectControl, mii::indirect::kSelectData);
    return selected ? std::optional{mii::kIndirectData} : std::nullopt;
}

std::optional<std::uint16_t> MiiPhyDevice::read(std::uint16_t reg) {
    std::uint16_t value = 0;
    const auto direct = select(reg);
    return direct && mAccess->phyRead(mAddress, *direct, &value) ? std::optional{value} : std::nullopt;
}

bool MiiPhyDevice::write(std::uint16_t reg, std::uint16_t value) {
    const auto direct = select(reg);
    return direct && mAccess->phyWrite(mAddress, *direct, value);
}

bool MiiPhyDevice::readFlag(std::uint16_t reg, std::uint16_t bit, bool* flag) {
    const auto value = read(reg);
    if (value) {
        *flag = (*value & bit) != 0;
    }
    return value.has_value();
}

bool MiiPhyDevice::modify(std::uint16_t reg, std::uint16_t clear, std::uint16_t set) {
    const auto value = read(reg);
    return value && write(reg, changed(*value, clear, set));
}

bool MiiPhyDevice::update(std::uint16_t reg, std::uint16_t clear, std::uint16_t set) {
    const auto value = read(reg);
    if (!value) {
        return false;
    }
    const std::uint16_t wanted = changed(*value, clear, set);
    return wanted == *value || write(reg, wanted);
}

bool MiiPhyDevice::waitFor(std::uint16_t reg, std::uint16_t bit, bool wanted) {
    for (int poll = 0; poll < kPollCount; ++poll) {
        threadSleep(kPollIntervalMs);
        bool state = false;
        if (readFlag(reg, bit, &state) && state == wanted) {
            return true;
        }
    }
    return false;
}

std::optional<bool> MiiPhyDevice::readCapabilities() {
    const auto status = read(mii::kStatus);
    if (!status) {
        return std::nullopt;
    }
    const bool negotiates = (*status & mii::status::kCanNegotiate) != 0;
    mCapabilities = mii::bitsIf(negotiates, (*status >> mii::status::kAbilityShift) & mii::ability::kAllModes);
    return negotiates;
}

bool MiiPhyDevice::resetAndWait(std::uint16_t clear, std::uint16_t set) {
    if (!modify(mii::kControl, clear, set | mii::control::kReset) ||
        !waitFor(mii::kControl, mii::control::kReset, false)) {
        return false;
    }
    threadSleep(kSettleAfterResetMs);
    return true;
}

}  // namespace cal
