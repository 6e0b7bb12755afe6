/*
 * Models the counter as one alarm instead of counting ticks. reload() turns the control register
 * into a time, runIfEnabled() sets or cancels the alarm for what is left of it, and expire()
 * records the end and may pulse the reset output. mRemaining is exact only as of mCountingSince,
 * so the two have to change together.
 */
#include "sim/devices/system_watchdog.h"

namespace sim {
namespace {

constexpr std::uint32_t kSize = 0x1000;
constexpr std::uint32_t kMode = 0x0;
constexpr std::uint32_t kControl = 0x4;
constexpr std::uint32_t kRestart = 0x8;
constexpr std::uint32_t kStatus = 0xC;

// Bit 0 is clear, so the watchdog does not run after a reset until a mode write enables it.
constexpr std::uint32_t kModeAtReset = 0x1C2;
constexpr std::uint32_t kModeBits = 0x1FF;
constexpr std::uint32_t kEnabled = 1U << 0;
constexpr std::uint32_t kResetEnabled = 1U << 1;
constexpr std::uint32_t kControlAtReset = 0x3FFC;
constexpr std::uint32_t kControlBits = 0x3FFF;

constexpr double kClockHz = 108'333'336;

bool hasKey(std::uint32_t value, unsigned position, std::uint32_t key) {
    return (value >> position & 0xFFF) == key;
}

}  // namespace

SystemWatchdog::SystemWatchdog(Machine& machine, std::function<void()> resetPulse)
    : mMachine(machine), mResetPulse(std::move(resetPulse)), mExpiry(machine, [this] { expire(); }) {
    machine.map(kBase, kSize, *this);
    reset();
}

std::uint32_t SystemWatchdog::read(std::uint32_t offset) {
    switch (offset) {
        case kMode: return mMode;
        case kControl: return mControl;
        case kStatus: return mExpired ? 1 : 0;
        default: mMachine.reportUnknownRegister("watchdog", offset); return 0;
    }
}

// A write without its register's key is ignored.
void SystemWatchdog::write(std::uint32_t offset, std::uint32_t value) {
    if (offset > kRestart) {
        mMachine.reportUnknownRegister("watchdog", offset);
    } else if (offset == kMode && hasKey(value, 12, 0xABC)) {
        setMode(value & kModeBits);
    } else if (offset == kControl && hasKey(value, 14, 0x248)) {
        // Takes effect at the next reload(); a count under way keeps its length.
        mControl = value & kControlBits;
    } else if (offset == kRestart && (value & 0xFFFF) == 0x1999) {
        reload();
    }
}

void SystemWatchdog::reset() {
    mMode = kModeAtReset;
    mControl = kControlAtReset;
    reload();
}

void SystemWatchdog::setMode(std::uint32_t mode) {
    // Takes off the time that has run, because runIfEnabled() starts measuring anew. A count that
    // was disabled goes on later from where it stopped.
    if (mExpiry.isSet()) {
        mRemaining -= mMachine.now() - mCountingSince;
    }
    mMode = mode;
    runIfEnabled();
}

void SystemWatchdog::reload() {
    // At reset 0x3FFC gives 0xFFFFFF counts and a prescaler of 8, about 1.24 s. The low two bits
    // choose 8, 64, 512 or 4096.
    const std::uint32_t counts = (mControl >> 2) << 12 | 0xFFF;
    const std::uint32_t prescaler = 8U << 3 * (mControl & 3);
    mRemaining = std::chrono::duration_cast<Time>(std::chrono::duration<double>(counts / kClockHz * prescaler));
    mExpired = false;
    runIfEnabled();
}

void SystemWatchdog::runIfEnabled() {
    mCountingSince = mMachine.now();
    // After expiry a mode write does not start it again; only reload() clears mExpired.
    if ((mMode & kEnabled) != 0 && !mExpired) {
        mExpiry.setAfter(mRemaining);
    } else {
        mExpiry.cancel();
    }
}

void SystemWatchdog::expire() {
    // Set before the pulse, so that a reset() that follows from the pulse has the last word.
    mExpired = true;
    if ((mMode & kResetEnabled) != 0) {
        mResetPulse();
    }
}

}  // namespace sim
