#include "sim/devices/hs_bus_port.h"

#include "sim/devices/hs_bus_switch.h"

namespace sim {
namespace {

constexpr std::uint32_t kPathDelay = 0x04;
constexpr Time kClockPeriod{10};
constexpr std::uint32_t kClockBits = 0x0FFFFFFF;

constexpr std::uint32_t kConfig = 0x04;
constexpr std::uint32_t kIrqStatus = 0x08;
constexpr std::uint32_t kControl = 0x0C;
constexpr std::uint32_t kRxStamp = 0x10;
constexpr std::uint32_t kTxStamp = 0x14;
constexpr std::uint32_t kStampedFid = 0x18;

constexpr std::uint32_t kSyncReceived = 1 << 12;
constexpr std::chrono::milliseconds kSyncPeriod{1};

// The two enables, and the bit that both valid speeds have.
constexpr std::uint32_t kOperating = 1 << 0 | 1 << 2 | 1 << 7;
constexpr std::uint32_t kTakesTime = 1 << 3;

}  // namespace

std::uint32_t HsBusTime::busTime(std::uint32_t ahead) const {
    return (static_cast<std::uint32_t>(mMachine.now() / kClockPeriod) + mOffset + ahead) & kClockBits;
}

std::uint32_t HsBusTime::readRegister(std::uint32_t offset) {
    return offset == kPathDelay ? mPathDelay : unknownRegister(offset);
}

void HsBusTime::writeRegister(std::uint32_t offset, std::uint32_t value) {
    if (offset != kPathDelay) {
        unknownRegister(offset);
        return;
    }
    mPathDelay = value & 0xFFFF;
    mMachine.note("path delay " + std::to_string(mPathDelay));
}

bool HsBusPort::isEnabled() const {
    return (mControl & kOperating) == kOperating;
}

bool HsBusPort::stamps(const HsBusFrame& frame) const {
    return destinationOf(frame) == mStampedFid;
}

bool HsBusPort::hasSync() const {
    return mSynchronised && isEnabled() && (mControl & kTakesTime) != 0 && mMachine.now() >= mNextSync;
}

std::uint32_t HsBusPort::readRegister(std::uint32_t offset) {
    switch (offset) {
        case kConfig: return mConfig;
        case kIrqStatus: return hasSync() ? kSyncReceived : 0;
        case kControl: return mControl;
        case kRxStamp: return mRxStamp;
        case kTxStamp: return mTxStamp;
        case kStampedFid: return mStampedFid;
        default: return unknownRegister(offset);
    }
}

void HsBusPort::writeRegister(std::uint32_t offset, std::uint32_t value) {
    switch (offset) {
        case kConfig: mConfig = value; break;
        case kIrqStatus: mNextSync = (value & kSyncReceived) == 0 ? mMachine.now() + kSyncPeriod : mNextSync; break;
        case kControl: mControl = value; break;
        case kStampedFid: mStampedFid = value; break;
        default: unknownRegister(offset);
    }
}

}  // namespace sim
