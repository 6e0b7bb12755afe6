/*
 * Adds vendor registers to the generic PHY. Some values are worked out at the moment of the read,
 * from the link state and the clock; the others are stored when a write with the go bit starts an
 * action. A cable measurement stores its results at once, and only the status register holds back
 * until the time is up.
 */
#include "sim/devices/ti_phy.h"

namespace sim {
namespace {

constexpr unsigned kPhyStatus = 0x10;
constexpr std::uint16_t kLinkUp = 1 << 0;
constexpr std::uint16_t k10Mbit = 1 << 1;
constexpr std::uint16_t kFullDuplex = 1 << 2;
constexpr std::uint16_t kLoopback = 1 << 3;
constexpr std::uint16_t kNegotiated = 1 << 4;

constexpr unsigned kSelfTestControl = 0x16;
constexpr std::uint16_t kGeneratorOn = 1 << 12;
constexpr unsigned kMacInterface = 0x17;
constexpr unsigned kPhyControl = 0x19;
constexpr unsigned kSelfTestCount = 0x1B;

constexpr unsigned kCableDiagnostic = 0x1E;
constexpr std::uint16_t kMeasured = 1 << 1;
constexpr Time kMeasurementTime = std::chrono::milliseconds(20);

constexpr unsigned kResetControl = 0x1F;
// Starts the action of the three registers above.
constexpr std::uint16_t kGo = 1 << 15;

constexpr unsigned kEchoLocations = 0x180;
constexpr unsigned kEchoSigns = 0x18A;
constexpr unsigned kEchoesPerPair = 5;

}  // namespace

TiPhy::TiPhy(Machine& machine, unsigned address)
    : Phy(machine, address,
          {{0, 0x3100},
           {1, 0x7849},
           {2, 0x2000},
           {3, 0xA240},
           {4, 0x01E1},
           {kMacInterface, 0x0241},
           {kPhyControl, 0x8000}}) {}

std::optional<std::uint16_t> TiPhy::readVendor(unsigned reg) {
    switch (reg) {
        case kPhyStatus: return phyStatus();
        // While the measurement runs, the go bit alone reads back; afterwards the stored done bit
        // shows.
        case kCableDiagnostic: return mMachine.now() < mMeasurementEnds ? kGo : peek(reg);
        case kResetControl: return isResetting() ? kGo : 0;
        default: return std::nullopt;
    }
}

void TiPhy::vendorWritten(unsigned reg, std::uint16_t value) {
    if ((value & kGo) == 0) {
        return;
    }
    if (reg == kResetControl) {
        startReset();
    } else if (reg == kCableDiagnostic) {
        measureCable();
    } else if (reg == kSelfTestCount) {
        // The count is latched into the high byte by this write: 3 errors read as 0x0300, until
        // the next latch.
        mRegisters[reg] =
            static_cast<std::uint16_t>((peek(kSelfTestControl) & kGeneratorOn) != 0 ? selfTestErrors << 8 : 0);
    }
}

std::uint16_t TiPhy::phyStatus() const {
    unsigned status = (loopsBack() ? kLoopback : 0) | (hasNegotiated() ? kNegotiated : 0);
    // A negotiated 100 Mbit/s full-duplex link gives 0x15; without a link, the speed and duplex
    // bits stay clear.
    if (const auto mode = link()) {
        status |= kLinkUp | (mode->megabits == 10 ? k10Mbit : 0) | (mode->fullDuplex ? kFullDuplex : 0);
    }
    return static_cast<std::uint16_t>(status);
}

// The signs of the transmit pair's five echoes are bits 11 to 15, and those of the receive pair bits 6 to 10.
void TiPhy::measureCable() {
    // The loop below only sets bits, so the results of an earlier measurement must go first.
    mRegisters.erase(mRegisters.lower_bound(kEchoLocations), mRegisters.upper_bound(kEchoSigns));
    for (unsigned i = 0; i < echoes.size(); ++i) {
        // Two echoes share a register, the even one in the low byte: echo 3 lands in the high byte
        // of 0x181.
        mRegisters[kEchoLocations + i / 2] |= static_cast<std::uint16_t>(echoes[i].location << (i % 2 * 8));
        // Echo 4 gets bit 15, echo 5 bit 6.
        const unsigned signBit = i < kEchoesPerPair ? 11 + i : 6 + i - kEchoesPerPair;
        mRegisters[kEchoSigns] |= static_cast<std::uint16_t>((echoes[i].negative ? 1 : 0) << signBit);
    }
    mRegisters[kCableDiagnostic] = kMeasured;
    mMeasurementEnds = mMachine.now() + kMeasurementTime;
}

}  // namespace sim
