/*
 * Turns the calls of the generic PHY interface into register accesses of one 10/100 chip, through
 * the helpers of its base class. Steps chained with && stop at the first access that fails, which
 * the caller sees as false. The only state kept is the power-down wish: setPowerDown stores it,
 * and reset, forced mode, renegotiation and loopback pass it on. Self-test and cable diagnostic
 * take two calls, one to start and one to fetch the result; the cable result call waits for the
 * chip by itself.
 */
#include "cal/eth/phy/ti_phy_device.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <tuple>

#include "cal/eth/phy/mii.h"
#include "cal/kernel/os.h"

namespace cal {
namespace {

using mii::bitsIf;
using namespace mii::control;

constexpr std::uint16_t kControl1 = 9;
constexpr std::uint16_t kRobustCrossover = 0x0020;
constexpr std::uint16_t kControlOption = 0x0100;

constexpr std::uint16_t kPhyStatus = 16;
constexpr std::uint16_t kRuns10Mbit = 0x0002;
constexpr std::uint16_t kRunsFullDuplex = 0x0004;
constexpr std::uint16_t kRunsLoopback = 0x0008;
constexpr std::uint16_t kNegotiationDone = 0x0010;

constexpr std::uint16_t kSelfTestControl = 22;
constexpr std::uint16_t kSelfTestRun = 0x7000;

constexpr std::uint16_t kMacInterface = 23;
constexpr std::uint16_t kRgmiiMode = 0x0200;
constexpr std::uint16_t kRgmiiReceiveDelay = 0x1000;

constexpr std::uint16_t kLedControl = 24;

constexpr std::uint16_t kPhyControl = 25;
constexpr std::uint16_t kForceCrossover = 0x4000;
constexpr std::uint16_t kAutomaticCrossover = 0x8000;

constexpr std::uint16_t kSelfTestErrors = 27;
constexpr std::uint16_t kLatchErrorCount = 0x8000;
constexpr unsigned kErrorCountShift = 8;

constexpr std::uint16_t kCableDiagnostic = 30;
constexpr std::uint16_t kDiagnosticFailed = 0x0001;
constexpr std::uint16_t kDiagnosticDone = 0x0002;
constexpr std::uint16_t kDiagnosticStart = 0x8000;
constexpr int kDiagnosticPolls = 101;

constexpr std::uint16_t kResetControl = 31;
constexpr std::uint16_t kFullReset = 0x8000;

constexpr std::uint16_t kMultiLedControl = 0x025;
constexpr std::uint16_t kPulseControl = 0x171;
constexpr std::uint16_t kPulseField = 0x000F;
constexpr std::uint16_t kPulseSetting = 0x000D;
constexpr std::uint16_t kFirstPeakLocations = 0x180;
constexpr std::uint16_t kPeakSigns = 0x18A;
constexpr std::uint16_t kLedConfiguration = 0x460;
constexpr std::uint16_t kPinFunction1 = 0x462;
constexpr std::uint16_t kPinFunction2 = 0x463;
constexpr std::uint16_t kFunctionField = 0x0007;

// The echoes that a cable measurement found.
struct Peaks {
    static constexpr std::uint8_t kNone = 255;
    static constexpr std::uint8_t kLastWithinConnector = 13;

    std::array<std::uint8_t, 10> locations{};
    unsigned negative = 0;  // One bit for each peak. A negative echo comes from a short circuit.

    // Bits 11 to 15 of the register belong to peaks 0 to 4, bits 6 to 10 to peaks 5 to 9. So
    // 0x0840 becomes 0x021: peaks 0 and 5 are negative.
    void decodeSigns(std::uint16_t value) { negative = ((value >> 1U) & 0x3E0U) | (value >> 11U); }

    // A short circuit, if there is one, hides the open ends.
    [[nodiscard]] std::uint8_t nearest() const {
        std::uint8_t best = kNone;
        for (std::size_t peak = 0; peak < locations.size(); ++peak) {
            // Once any sign bit is set, positive peaks drop out: with a positive echo at 40 and a
            // negative one at 60 the answer is 60.
            if (locations[peak] > kLastWithinConnector && (negative == 0 || ((negative >> peak) & 1U) != 0)) {
                best = std::min(best, locations[peak]);
            }
        }
        return best;
    }
};

std::int32_t toMetres(std::uint8_t location) {
    constexpr double kMetresPerStep = 0.8621;
    constexpr double kOffset = 8;
    constexpr double kCalibratedLength = 70;
    constexpr double kCorrection = 0.01;
    const double raw = location * kMetresPerStep - kOffset;
    return static_cast<std::int32_t>(std::lround(raw + (kCalibratedLength - raw) * kCorrection));
}

// One register change on the way to a pin's mode: the bits of clear go to 0, those of set to 1.
struct PinStep {
    unsigned pin;
    unsigned mode;
    std::uint16_t reg;
    std::uint16_t clear;
    std::uint16_t set;
};

constexpr unsigned kPinCount = 3;
constexpr unsigned kModeCount = 4;

// The pins have four modes. In modes 0 and 1 the PHY drives a pin by itself, in the first or the second of two
// schemes; in modes 2 and 3 the pin is held, at 1 or at 0. So the first pin's steps read: register 24's bit 4 makes
// the pin follow bit 1 rather than the PHY, and register 25's bit 5 chooses the scheme. The board's wiring gives the
// schemes and levels their meaning.
constexpr std::uint16_t kFirstScheme = 0x0020;
constexpr std::uint16_t kHeld = 0x0010;
constexpr std::uint16_t kHeldAt1 = 0x0002;
constexpr std::uint16_t kLedSourceField = 0x0F00;  // bits 8 to 11 of the LED configuration
constexpr std::uint16_t kLedSourceOfSecondScheme = 0x0800;
// The vendor register keeps bits 2 and 7 to 15; bit 6 chooses the second scheme.
constexpr std::uint16_t kMultiLedSchemeBits = 0x007B;
constexpr std::uint16_t kMultiLedSecondScheme = 0x0040;
// What a pin-function field selects.
constexpr std::uint16_t kFunctionDrivenByPhy = 1;
constexpr std::uint16_t kFunctionHeldAt1 = 7;
constexpr std::uint16_t kFunctionHeldAt0 = 6;

// configurePins runs the matching rows from top to bottom. Where a mode has two rows, the first
// picks the scheme and the second lets the PHY drive the pin, so the scheme is in place before the
// pin follows it.
constexpr std::array<PinStep, 18> kPinSteps{{
    {0, 0, kPhyControl, 0, kFirstScheme},
    {0, 0, kLedControl, kHeld, 0},
    {0, 1, kPhyControl, kFirstScheme, 0},
    {0, 1, kLedControl, kHeld, 0},
    {0, 2, kLedControl, 0, kHeld | kHeldAt1},
    {0, 3, kLedControl, kHeldAt1, kHeld},
    {1, 0, kLedConfiguration, kLedSourceField, 0},
    {1, 0, kPinFunction1, kFunctionField, kFunctionDrivenByPhy},
    {1, 1, kLedConfiguration, kLedSourceField, kLedSourceOfSecondScheme},
    {1, 1, kPinFunction1, kFunctionField, kFunctionDrivenByPhy},
    {1, 2, kPinFunction1, kFunctionField, kFunctionHeldAt1},
    {1, 3, kPinFunction1, kFunctionField, kFunctionHeldAt0},
    {2, 0, kMultiLedControl, kMultiLedSchemeBits, 0},
    {2, 0, kPinFunction2, kFunctionField, kFunctionDrivenByPhy},
    {2, 1, kMultiLedControl, kMultiLedSchemeBits, kMultiLedSecondScheme},
    {2, 1, kPinFunction2, kFunctionField, kFunctionDrivenByPhy},
    {2, 2, kPinFunction2, kFunctionField, kFunctionHeldAt1},
    {2, 3, kPinFunction2, kFunctionField, kFunctionHeldAt0},
}};

}  // namespace

bool TIPhyDevice::init() {
    if (!readCapabilities().has_value()) {
        return false;
    }
    // The receive delay is added only in RGMII mode; otherwise nothing is written and init still
    // succeeds.
    const auto mode = read(kMacInterface);
    return mode && ((*mode & kRgmiiMode) == 0 || write(kMacInterface, *mode | kRgmiiReceiveDelay));
}

bool TIPhyDevice::reset() {
    return modify(kResetControl, 0, kFullReset) && waitFor(kResetControl, kFullReset, false) &&
           resetAndWait(kPowerDown, powerDownBit());
}

bool TIPhyDevice::setForcedMode(phy::Speed speed, phy::Duplex duplex) {
    // Gigabit is refused before any register is touched. Everything but loopback and isolate is
    // cleared, which also ends negotiation; 100 Mbit/s full duplex then sets both mode bits, 10
    // Mbit/s half duplex neither.
    return speed != phy::Speed::Mbit1000 &&
           modify(mii::kControl, kAllBits & ~(kLoopback | kIsolate),
                  bitsIf(speed == phy::Speed::Mbit100, kSpeed100) | bitsIf(duplex == phy::Duplex::Full, kFullDuplex) |
                      powerDownBit());
}

bool TIPhyDevice::setMdiMode(phy::MdiMode mode) {
    // The outcome of this access is dropped; only the change of the crossover bits below decides
    // the result.
    std::ignore = modify(kControl1, 0, kRobustCrossover);
    return update(kPhyControl, kAutomaticCrossover | kForceCrossover,
                  bitsIf(mode == phy::MdiMode::Automatic, kAutomaticCrossover) |
                      bitsIf(mode == phy::MdiMode::Crossed, kForceCrossover));
}

bool TIPhyDevice::restartAutoNegotiation() {
    return modify(mii::kControl, kIsolate | kPowerDown, kNegotiate | kRestartNegotiation | powerDownBit());
}

bool TIPhyDevice::getSpeed(std::uint32_t* megabits) {
    bool slow = false;
    if (!readFlag(kPhyStatus, kRuns10Mbit, &slow)) {
        return false;
    }
    *megabits = slow ? 10 : 100;
    return true;
}

bool TIPhyDevice::getDuplex(bool* full) {
    return readFlag(kPhyStatus, kRunsFullDuplex, full);
}

bool TIPhyDevice::startSelfTest() {
    // A plain write, not a modify: the rest of the control register becomes 0, negotiation
    // included, which fixes the speed and duplex for the test.
    return write(mii::kControl, kLoopback | kSpeed100 | kFullDuplex) && modify(kSelfTestControl, 0, kSelfTestRun);
}

bool TIPhyDevice::getSelfTestErrors(std::uint32_t* errors) {
    // The count must be latched before it is read. It sits in the upper byte, so 0x0300 means 3
    // errors.
    if (!modify(kSelfTestErrors, 0, kLatchErrorCount)) {
        return false;
    }
    const auto latched = read(kSelfTestErrors);
    if (latched) {
        *errors = *latched >> kErrorCountShift;
    }
    return latched.has_value();
}

bool TIPhyDevice::startLineDiagnostic() {
    return modify(kPulseControl, kPulseField, kPulseSetting) && write(kCableDiagnostic, kDiagnosticStart);
}

bool TIPhyDevice::getLineDiagnosticState(bool* passed) {
    // A failed read counts as 0 and so looks like a diagnostic still running. True means finished,
    // not good: a failed measurement gives true with *passed false.
    const std::uint16_t state = read(kCableDiagnostic).value_or(0);
    if ((state & kDiagnosticDone) == 0) {
        return false;
    }
    *passed = (state & kDiagnosticFailed) == 0;
    return true;
}

bool TIPhyDevice::awaitLineDiagnostic() {
    bool passed = false;
    for (int poll = 0; poll < kDiagnosticPolls && !getLineDiagnosticState(&passed); ++poll) {
        threadSleep(1);
    }
    // Still false after the last poll, so a timeout and a failed measurement look the same to the
    // caller.
    return passed;
}

bool TIPhyDevice::getLineDiagnosticResult(std::int32_t* distance) {
    const auto signs = awaitLineDiagnostic() ? read(kPeakSigns) : std::nullopt;
    if (!signs) {
        return false;
    }
    Peaks peaks;
    peaks.decodeSigns(*signs);
    for (std::size_t peak = 0; peak < peaks.locations.size(); peak += 2) {
        // Each register holds two locations, lower byte first: peaks 6 and 7 come from 0x183.
        const auto pair = read(static_cast<std::uint16_t>(kFirstPeakLocations + peak / 2));
        if (!pair) {
            return false;
        }
        peaks.locations[peak] = static_cast<std::uint8_t>(*pair);
        peaks.locations[peak + 1] = static_cast<std::uint8_t>(*pair >> 8U);
    }
    // Without a usable echo *distance stays untouched although the call gives true, so the caller
    // has to preset it. A short circuit at 78 m is reported as -78, an open end there as 78.
    if (const std::uint8_t location = peaks.nearest(); location != Peaks::kNone) {
        *distance = peaks.negative != 0 ? -toMetres(location) : toMetres(location);
    }
    return true;
}

bool TIPhyDevice::setLoopback(bool on) {
    bool looping = false;
    return modify(mii::kControl, kLoopback | kPowerDown, bitsIf(on, kLoopback) | powerDownBit()) &&
           readFlag(kPhyStatus, kRunsLoopback, &looping) && looping == on;
}

bool TIPhyDevice::setControlOption(bool on) {
    return modify(kControl1, kControlOption, bitsIf(on, kControlOption));
}

bool TIPhyDevice::configurePins(std::uint32_t value) {
    const std::uint32_t pins = value & ((1U << kPinCount) - 1);
    // For value 0x15 the pins are 0 and 2, and the remaining binary 10 gives mode 1. With no bit
    // set above the pins countr_zero gives 32, which the check below rejects.
    const auto mode = static_cast<unsigned>(std::countr_zero(value >> kPinCount));
    if (pins == 0 || mode >= kModeCount) {
        return false;
    }
    // A pin whose step fails leaves this mask and gets no further steps, while the others are
    // still configured; any loss makes the result false.
    std::uint32_t working = pins;
    for (const PinStep& step : kPinSteps) {
        const std::uint32_t pin = 1U << step.pin;
        if (step.mode == mode && (working & pin) != 0 && !modify(step.reg, step.clear, step.set)) {
            working &= ~pin;
        }
    }
    return working == pins;
}

bool TIPhyDevice::setPowerDown(bool on) {
    // Stored before the write, so the wish is remembered even if that write fails.
    mPowerDown = on;
    return modify(mii::kControl, kPowerDown, powerDownBit());
}

bool TIPhyDevice::getAutoNegotiationStatus(phy::NegotiationStatus* status) {
    using namespace mii::ability;
    using phy::NegotiationStatus;
    const auto control = read(mii::kControl);
    const auto state = read(kPhyStatus);
    const auto expansion = read(mii::kExpansion);
    const auto partner = read(mii::kPartnerAbility);
    if (!control || !state || !expansion || !partner) {
        return false;
    }
    // The order counts, as each test relies on those before it. A partner that does not negotiate
    // can only be judged by its ability register, where exactly one half-duplex ability beside the
    // selector means half duplex.
    if ((*control & kNegotiate) == 0) {
        *status = NegotiationStatus::Off;
    } else if ((*state & kNegotiationDone) == 0) {
        *status = NegotiationStatus::InProgress;
    } else if ((*expansion & mii::expansion::kPartnerNegotiates) != 0) {
        *status = NegotiationStatus::Negotiated;
    } else if (*partner == (k100Half | kSelectorIeee) || *partner == (k10Half | kSelectorIeee)) {
        *status = NegotiationStatus::DetectedHalfDuplex;
    } else {
        *status = NegotiationStatus::DetectedOther;
    }
    return true;
}

std::uint16_t TIPhyDevice::powerDownBit() const {
    return bitsIf(mPowerDown, kPowerDown);
}

}  // namespace cal
