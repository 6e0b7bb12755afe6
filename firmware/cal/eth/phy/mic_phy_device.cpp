#include "cal/eth/phy/mic_phy_device.h"

#include <array>

#include "cal/eth/phy/mii.h"

namespace cal {
namespace {

using mii::bitsIf;
using namespace mii::control;

constexpr std::uint16_t kPhyControl = 31;
constexpr std::uint16_t kRunsFullDuplex = 0x0008;

struct SpeedBit {
    std::uint16_t bit;
    std::uint32_t megabits;
};
constexpr std::array<SpeedBit, 3> kSpeedBits{{{0x0040, 1000}, {0x0020, 100}, {0x0010, 10}}};

}  // namespace

bool MicPhyDevice::init() {
    return readCapabilities().value_or(false);
}

bool MicPhyDevice::reset() {
    return resetAndWait(0, 0);
}

bool MicPhyDevice::setForcedMode(phy::Speed speed, phy::Duplex duplex) {
    return modify(mii::kControl, kAllBits & ~(kLoopback | kPowerDown | kIsolate),
                  bitsIf(speed == phy::Speed::Mbit1000, kSpeed1000) | bitsIf(speed == phy::Speed::Mbit100, kSpeed100) |
                      bitsIf(duplex == phy::Duplex::Full, kFullDuplex));
}

bool MicPhyDevice::setAdvertisement(std::uint32_t speeds, std::uint32_t duplexes) {
    const std::uint16_t gigabitModes = bitsIf(holds(duplexes, phy::Duplex::Full), mii::gigabit::kFull) |
                                       bitsIf(holds(duplexes, phy::Duplex::Half), mii::gigabit::kHalf);
    return update(mii::kGigabitControl, kAllBits, bitsIf(holds(speeds, phy::Speed::Mbit1000), gigabitModes)) &&
           MiiPhyDevice::setAdvertisement(speeds, duplexes);
}

bool MicPhyDevice::restartAutoNegotiation() {
    return modify(mii::kControl, kIsolate, kNegotiate | kRestartNegotiation) &&
           waitFor(mii::kStatus, mii::status::kNegotiationComplete, true);
}

bool MicPhyDevice::getSpeed(std::uint32_t* megabits) {
    const std::uint16_t state = read(kPhyControl).value_or(0);
    for (const SpeedBit& speed : kSpeedBits) {
        if ((state & speed.bit) != 0) {
            *megabits = speed.megabits;
            return true;
        }
    }
    return false;
}

bool MicPhyDevice::getDuplex(bool* full) {
    return readFlag(kPhyControl, kRunsFullDuplex, full);
}

}  // namespace cal
