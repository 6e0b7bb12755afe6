/*
 * Joins the device models of one board to the simulated machine and sets the levels of its input
 * pins. Pin 15 and the watchdog can both reset the board, and the multiplexer setting of that one
 * pin decides which of them gets through. When the run ends, `powerOff` turns the models' counts
 * into notes and has the flash save its unstable bits.
 */
#include "sim/board/board.h"

#include <stdexcept>

#include "sim/devices/micrel_phy.h"
#include "sim/devices/ti_phy.h"

namespace sim {
namespace {

constexpr unsigned kCardDetectPin = 9;
constexpr unsigned kResetPin = 15;
constexpr unsigned kProductionPin = 46;

// The low byte of a pin's multiplexer register, in which bit 0 cuts the output off.
enum class PinFunction : std::uint8_t { Gpio = 0x00, WatchdogReset = 0x60 };

// The registers lie four bytes apart, so pin 15 has its own at 0x73C. The cast keeps the low byte;
// a value that is neither enumerator lets neither reset through.
PinFunction functionOf(Machine& machine, unsigned pin) {
    return static_cast<PinFunction>(machine.systemControl(0x700 + 4 * pin));
}

std::unique_ptr<MdioBus> makePhy(Machine& machine, const std::string& chip) {
    constexpr unsigned kAddress = 1;
    if (chip == "ti") {
        return std::make_unique<TiPhy>(machine, kAddress);
    }
    if (chip == "micrel") {
        return std::make_unique<MicrelPhy>(machine, kAddress);
    }
    if (chip != "none") {
        throw std::runtime_error("the PHY is ti, micrel or none, not " + chip);
    }
    return nullptr;
}

}  // namespace

// Members are initialised in the order of their declaration, which matters here: the flash and I2C
// parts take the supply, and the security parts take a bus of the I2C parts.
Board::Board(Machine& machine, const Settings& settings)
    : mMachine(machine),
      mSupply{.cutAt = settings.number("/run/cut_power_at")},
      mFlash(machine, settings, mSupply),
      mGpio(machine),
      mI2c(machine, mGpio, settings, mSupply),
      mSecurity(machine, settings, mI2c.bus0()),
      mWatchdog(machine, [this] { watchdogPulsed(); }),
      mLogic(machine, settings),
      mHsBus(machine, settings) {
    mPhy = makePhy(machine, settings.text("/phy/chip", "ti"));
    wireResetLine();
    mGpio.connectInput(kProductionPin, [low = settings.flag("/pins/production")] { return !low; });
    // The line is active low: it reads false while a card image is set.
    mGpio.connectInput(kCardDetectPin, [inserted = settings.has("/sd/image")] { return !inserted; });
}

void Board::powerOff() {
    mFlash.noteCounts();
    mFlash.keepUnstableBits();
    mI2c.noteCounts();
    mMachine.note(mSecurity.summary());
    mMachine.note(mHsBus.summary());
    mMachine.note("power off");
}

void Board::wireResetLine() {
    const auto followPin = [this] {
        if (mGpio.output(kResetPin).value_or(false) && functionOf(mMachine, kResetPin) == PinFunction::Gpio) {
            mMachine.note("reset by MIO 15");
            mMachine.resetBoard();
        }
    };
    // Either event can complete the condition. A pin driven high under another function resets the
    // board only when the multiplexer is switched to GPIO.
    mGpio.onChange(followPin);
    mMachine.onSystemControlWrite(followPin);
}

void Board::watchdogPulsed() {
    if (functionOf(mMachine, kResetPin) == PinFunction::WatchdogReset) {
        mMachine.note("reset by the watchdog");
        mMachine.resetBoard();
    }
}

}  // namespace sim
