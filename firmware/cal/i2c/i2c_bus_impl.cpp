#include "cal/i2c/i2c_bus_impl.h"

#include <array>
#include <stdexcept>

#include "cal/i2c/recovery_pins.h"
#include "cc/syslog/platform_log.h"
#include "cc/text.h"
#include "soc/global_timer.h"

namespace cal {
namespace {

using Status = soc::I2cController::Status;
using BusState = I2CBusImpl::BusState;

constexpr std::uint32_t kBusHz = 400'000;
constexpr unsigned kBusyTests = 1'000'001;
constexpr unsigned kRecoveryAttempts = 10;
constexpr std::int32_t kMillisecondsBetweenAttempts = 100;

// A recovery counts its half periods from 1, and first looks at the lines in the second. Nine pulses take a device
// through the rest of a byte and its acknowledge bit.
constexpr unsigned kFirstCheck = 2;
constexpr unsigned kRecoveryEnd = 1 + 2 * 9;
constexpr std::chrono::microseconds kHalfPeriod{5};

// At this rate the zeros of the address 0 hold SDA low for longer than the secure element's wake time.
constexpr std::uint32_t kWakeHz = 100'000;
constexpr std::uint16_t kWakeAddress = 0;
constexpr std::int32_t kMillisecondsUntilAwake = 3;

// The lines of a stuck bus, by transfer (read, write) and by recovery (failed, successful), each whole.
using StuckLines = std::array<std::array<const char*, 2>, 2>;

constexpr StuckLines kStuckBefore{{
    {"I2C bus was stuck before read transfer to address 0x%x, recovery failed",
     "I2C bus was stuck before read transfer to address 0x%x, recovery successful"},
    {"I2C bus was stuck before write transfer to address 0x%x, recovery failed",
     "I2C bus was stuck before write transfer to address 0x%x, recovery successful"},
}};
constexpr StuckLines kStuckAfter{{
    {"I2C bus was stuck after read transfer to address 0x%x (err = %d), recovery failed",
     "I2C bus was stuck after read transfer to address 0x%x (err = %d), recovery successful"},
    {"I2C bus was stuck after write transfer to address 0x%x (err = %d), recovery failed",
     "I2C bus was stuck after write transfer to address 0x%x (err = %d), recovery successful"},
}};

const char* stuckLine(const StuckLines& lines, BusState state, I2CTransferType type) {
    return lines.at(type == I2CTransferType::Write ? 1 : 0).at(state == BusState::Freed ? 1 : 0);
}

// Raises unless the bus was freed. `format` takes the address, and for a line after the transfer its status.
template <typename... Status>
void reportStuck(BusState state, const char* format, std::uint16_t address, Status... status) {
    printError(cc::format(format, address, status...));
    if (state == BusState::Stuck) {
        throw std::runtime_error("I2C bus stuck");
    }
}

}  // namespace

I2CBusImpl::I2CBusImpl(unsigned controller)
    : I2CBus("I2CMutex" + std::to_string(controller)), mNumber(controller), mController(controller) {
    if (!mController.selfTest() || !mController.setClock(kBusHz)) {
        return;
    }
    mSclHz = mController.clock();
    RecoveryPins::setUpAll();
    mReady = waitUntilBusReady() != BusState::Stuck;
}

bool I2CBusImpl::write(std::uint16_t address, const std::uint8_t* data, std::uint32_t length) {
    return transfer(I2CTransferType::Write, address, [&] { return mController.send(address, {data, length}); });
}

bool I2CBusImpl::read(std::uint16_t address, std::uint8_t* data, std::uint32_t length) {
    return transfer(I2CTransferType::Read, address, [&] { return mController.receive(address, {data, length}); });
}

template <typename Operation>
bool I2CBusImpl::transfer(I2CTransferType type, std::uint16_t address, Operation operation) {
    if (const BusState before = waitUntilBusReady(); before != BusState::Free) {
        reportStuck(before, stuckLine(kStuckBefore, before, type), address);
    }
    const Status status = operation();
    if (const BusState after = waitUntilBusReady(); after != BusState::Free) {
        reportStuck(after, stuckLine(kStuckAfter, after, type), address, static_cast<int>(status));
        return false;
    }
    return status == Status::Success;
}

bool I2CBusImpl::becomesFree() const {
    for (unsigned test = 0; test < kBusyTests; ++test) {
        if (!mController.isBusBusy()) {
            return true;
        }
    }
    return false;
}

BusState I2CBusImpl::waitUntilBusReady() {
    if (becomesFree()) {
        return BusState::Free;
    }
    printError("I2C bus stuck, trying to recover");
    for (unsigned attempt = 0; attempt < kRecoveryAttempts; ++attempt) {
        if (i2cRecovery() && !mController.isBusBusy()) {
            return BusState::Freed;
        }
        threadSleep(kMillisecondsBetweenAttempts);
    }
    printError("I2C bus still stuck, unable to recover");
    return BusState::Stuck;
}

bool I2CBusImpl::i2cRecovery() {
    const Guard guard(*this);
    mController.holdInReset(true);
    RecoveryPins::of(mNumber).takeOver(true);
    unsigned step = 1;
    const bool freed = clockUntilFree(step);
    RecoveryPins::of(mNumber).takeOver(false);
    if (step > kFirstCheck) {
        printRecoveryNote("Recovery in " + std::to_string(step) + " cycles");
    }
    mController.holdInReset(false);
    return restartAt(mSclHz) && freed;
}

bool I2CBusImpl::clockUntilFree(unsigned& step) const {
    const RecoveryPins& pins = RecoveryPins::of(mNumber);
    for (bool sclReleased = false; step < kRecoveryEnd; ++step) {
        if (sclReleased && !pins.sclSense.read()) {
            printRecoveryNote("SCL is stuck low");
            return false;
        }
        if (sclReleased && pins.sdaSense.read()) {
            return true;
        }
        sclReleased = !sclReleased;
        pins.sclDrive.write(sclReleased);
        soc::busyWait(kHalfPeriod);
    }
    return pins.sdaSense.read();
}

void I2CBusImpl::printRecoveryNote(const std::string& text) const {
    printError("I2C" + std::to_string(mNumber) + ": " + text);
}

bool I2CBusImpl::restartAt(std::uint32_t hertz) const {
    mController.reset();
    return mController.setClock(hertz);
}

bool I2CBusImpl::wakeCryptoChip(std::uint16_t /*address*/) {
    if (!mReady) {
        return false;
    }
    const Guard guard(*this);
    bool pulsed = restartAt(std::min(mSclHz, kWakeHz)) && becomesFree();
    if (pulsed) {
        mController.leaveSlaveMonitorMode();
        // Nobody acknowledges this address.
        static_cast<void>(mController.send(kWakeAddress, {}));
        pulsed = becomesFree();
    }
    if (!restartAt(mSclHz) || !pulsed) {
        return false;
    }
    threadSleep(kMillisecondsUntilAwake);
    return true;
}

}  // namespace cal
