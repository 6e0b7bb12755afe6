/*
 * Keeps the registers in a map and works out the bits that depend on time or on the cable whenever
 * they are read. Reset and negotiation are only deadlines compared with the machine's clock, so
 * nothing has to run when they pass. An access is first resolved to the register it reaches; then
 * the standard registers are handled here and the others are offered to the derived class.
 */
#include "sim/devices/phy.h"

#include <utility>

namespace sim {
namespace {

constexpr std::uint16_t kPulledUp = 0xFFFF;
constexpr Time kNegotiationTime = std::chrono::milliseconds(1500);

constexpr unsigned kControl = 0;
constexpr std::uint16_t kForce1000 = 1 << 6;
constexpr std::uint16_t kForceFullDuplex = 1 << 8;
constexpr std::uint16_t kRestart = 1 << 9;
constexpr std::uint16_t kPowerDown = 1 << 11;
constexpr std::uint16_t kNegotiate = 1 << 12;
constexpr std::uint16_t kForce100 = 1 << 13;
constexpr std::uint16_t kLoopback = 1 << 14;
constexpr std::uint16_t kReset = 1 << 15;

constexpr unsigned kStatus = 1;
constexpr std::uint16_t kLinkUp = 1 << 2;
constexpr std::uint16_t kNegotiated = 1 << 5;
constexpr std::uint16_t kHasGigabit = 1 << 8;

constexpr unsigned kAdvertisement = 4;
constexpr unsigned kPartnerAbility = 5;
constexpr std::uint16_t kSelector = 1;
constexpr std::uint16_t k10Half = 1 << 5;
constexpr std::uint16_t k10Full = 1 << 6;
constexpr std::uint16_t k100Half = 1 << 7;
constexpr std::uint16_t k100Full = 1 << 8;
constexpr std::uint16_t kAcknowledge = 1 << 14;

constexpr unsigned kExpansion = 6;
constexpr unsigned kGigabitControl = 9;
constexpr std::uint16_t kOfferGigabitFull = 1 << 9;

constexpr unsigned kIndirectControl = 13;
constexpr unsigned kIndirectData = 14;
constexpr std::uint16_t kDataOfVendorDevice = 0x401F;

bool isReadOnly(unsigned reg) {
    // Covers registers 1, 2, 3, 5 and 6; 0 and 4 stay writable.
    return reg > kControl && reg <= kExpansion && reg != kAdvertisement;
}

}  // namespace

// The members are initialised in the order of their declaration, so mRegisters copies the defaults
// before mDefaults moves them away.
Phy::Phy(Machine& machine, unsigned address, Registers defaults)
    : mMachine(machine), mRegisters(defaults), mAddress(address), mDefaults(std::move(defaults)) {
    restartNegotiation();
}

std::uint16_t Phy::read(unsigned phyAddress, unsigned reg) {
    return phyAddress == mAddress ? readRegister(resolve(reg)) : kPulledUp;
}

void Phy::write(unsigned phyAddress, unsigned reg, std::uint16_t value) {
    reg = resolve(reg);
    // Writes during a reset are lost, while reads are still answered.
    if (phyAddress != mAddress || isResetting() || isReadOnly(reg)) {
        return;
    }
    if (reg == kControl) {
        writeControl(value);
    } else {
        // Stored before the hook runs, so that the hook finds the new value in the registers.
        mRegisters[reg] = value;
        vendorWritten(reg, value);
    }
}

void Phy::plug(std::optional<Partner> partner) {
    mPartner = partner;
    restartNegotiation();
}

std::uint16_t Phy::peek(unsigned reg) const {
    const auto found = mRegisters.find(reg);
    return found != mRegisters.end() ? found->second : 0;
}

void Phy::startReset() {
    // The defaults must be back before the negotiation restarts, which takes its offer from the
    // registers. Its time runs from here, not from the end of the reset.
    mRegisters = mDefaults;
    mResetEnds = mMachine.now() + resetTime;
    restartNegotiation();
}

std::optional<Phy::Mode> Phy::link() const {
    const std::uint16_t control = peek(kControl);
    // While negotiation is enabled, the forced speed and duplex bits have no effect.
    if ((control & kNegotiate) != 0) {
        return hasNegotiated() ? negotiatedMode() : std::nullopt;
    }
    // In a forced mode, loopback counts as a link even without a cable.
    if ((!mPartner && !loopsBack()) || (control & kPowerDown) != 0) {
        return std::nullopt;
    }
    const unsigned slow = (control & kForce100) != 0 ? 100 : 10;
    return Mode{(control & kForce1000) != 0 ? 1000 : slow, (control & kForceFullDuplex) != 0};
}

bool Phy::hasNegotiated() const {
    // True only with a partner, which lets readRegister use mPartner after this test.
    return (peek(kControl) & (kNegotiate | kPowerDown)) == kNegotiate && mMachine.now() >= mNegotiationEnds &&
           negotiatedMode();
}

bool Phy::loopsBack() const {
    return (peek(kControl) & kLoopback) != 0;
}

std::uint16_t Phy::readRegister(unsigned reg) {
    switch (reg) {
        // The reset bit is never stored: it reads as set until the deadline passes.
        case kControl: return peek(reg) | (isResetting() ? kReset : 0);
        case kStatus: return peek(reg) | (link() ? kLinkUp : 0) | (hasNegotiated() ? kNegotiated : 0);
        case kPartnerAbility: return hasNegotiated() ? partnerAbilities() | kSelector : 0;
        case kExpansion: return hasNegotiated() && mPartner->negotiates ? 1 : 0;
        default: return readVendor(reg).value_or(peek(reg));
    }
}

void Phy::writeControl(std::uint16_t value) {
    if ((value & kReset) != 0) {
        startReset();
        return;
    }
    // The restart bit is dropped, so it reads as 0. The old value is kept to see what changed:
    // 0x1000 to 0x1800 switches the power-down bit and so restarts the negotiation.
    const std::uint16_t before = std::exchange(mRegisters[kControl], value & ~kRestart);
    if ((value & kRestart) != 0 || ((before ^ value) & (kNegotiate | kPowerDown)) != 0) {
        restartNegotiation();
    }
}

void Phy::restartNegotiation() {
    // A later write to the advertisement changes nothing until the next restart.
    mOffer = peek(kAdvertisement);
    mOffersGigabit = (peek(kStatus) & kHasGigabit) != 0 && (peek(kGigabitControl) & kOfferGigabitFull) != 0;
    mNegotiationEnds = mMachine.now() + kNegotiationTime;
}

unsigned Phy::resolve(unsigned reg) const {
    // Register 14 holds an address until register 13 is 0x401F, and then stands for the register
    // at that address: 0x32 written to 14, then 0x401F to 13, makes the next access to 14 reach
    // 0x32.
    return reg == kIndirectData && peek(kIndirectControl) == kDataOfVendorDevice ? peek(kIndirectData) : reg;
}

std::optional<Phy::Mode> Phy::negotiatedMode() const {
    if (!mPartner) {
        return std::nullopt;
    }
    if (mOffersGigabit && mPartner->gigabit && mPartner->negotiates) {
        return Mode{1000, true};
    }
    // Speed goes before duplex: a common set of 0x00C0, 100 half and 10 full, gives 100 half.
    const std::uint16_t common = partnerAbilities() & mOffer;
    if ((common & (k100Full | k100Half)) != 0) {
        return Mode{100, (common & k100Full) != 0};
    }
    return (common & (k10Full | k10Half)) != 0 ? std::optional(Mode{10, (common & k10Full) != 0}) : std::nullopt;
}

std::uint16_t Phy::partnerAbilities() const {
    if (mPartner->negotiates) {
        return mPartner->abilities | kAcknowledge;
    }
    // Such a partner reveals its speed but not its duplex, so half duplex is assumed even if it
    // can do full.
    return (mPartner->abilities & (k100Full | k100Half)) != 0 ? k100Half : k10Half;
}

}  // namespace sim
