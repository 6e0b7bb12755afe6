/*
 * Connects the device models to the host port's bus and to its simulated clock. Register accesses
 * arrive through the bus interface and go on to the mapped devices, while time moves only by
 * setting the host clock, one alarm at a time. Machines nest, so they must be destroyed in the
 * reverse order of their creation.
 */
#include "sim/native/native_machine.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "soc/register.h"

namespace sim {
namespace {

constexpr std::uint32_t kSystemControlBase = 0xF8000000;
constexpr std::uint32_t kLock = 0x4;
constexpr std::uint32_t kUnlock = 0x8;

}  // namespace

void NativeMachine::SystemControl::write(std::uint32_t offset, std::uint32_t value) {
    if (offset == kLock) {
        // A wrong key leaves the lock as it was.
        mLocked = mLocked || value == 0x767B;
    } else if (offset == kUnlock) {
        mLocked = mLocked && value != 0xDF0D;
    } else if (!mLocked) {
        mWords[offset / 4] = value;
    }
}

NativeMachine::NativeMachine() {
    map(kSystemControlBase, SystemControl::kSize, mSystemControl);
    mEarlierBus = soc::host::attachBus(this);
}

NativeMachine::~NativeMachine() {
    soc::host::attachBus(mEarlierBus);
}

Time NativeMachine::now() const {
    return soc::host::now();
}

void NativeMachine::pollingUntil(Time time) {
    // Stops at the next alarm, so that a polling driver cannot jump past it.
    soc::host::setClock(std::min(time, nextAlarm().value_or(time)));
}

void NativeMachine::readMemory(std::uint32_t address, std::span<std::uint8_t> bytes) {
    std::copy_n(static_cast<const std::uint8_t*>(soc::pointerAt(address)), bytes.size(), bytes.begin());
}

void NativeMachine::writeMemory(std::uint32_t address, std::span<const std::uint8_t> bytes) {
    std::copy(bytes.begin(), bytes.end(), static_cast<std::uint8_t*>(soc::pointerAt(address)));
}

void NativeMachine::resetBoard() {
    ++mResetCount;
    resetDevices();
}

void NativeMachine::report(const std::string& problem) {
    if (!onReport) {
        std::fprintf(stderr, "board: %s\n", problem.c_str());
        std::abort();
    }
    onReport(problem);
}

void NativeMachine::write(std::uint32_t address, std::uint32_t value) {
    writeRegister(address, value);
    // An address below the base wraps round to a huge value, so one comparison checks both ends.
    if (address - kSystemControlBase < SystemControl::kSize) {
        systemControlWritten();
    }
}

void NativeMachine::runUntil(Time time) {
    // Ringing may set a new alarm, so the next one is looked up afresh each time.
    for (auto alarm = nextAlarm(); alarm && *alarm <= time; alarm = nextAlarm()) {
        // The clock moves first, so that the models see the alarm's own time.
        soc::host::setClock(*alarm);
        ringDueAlarms();
    }
}

}  // namespace sim
