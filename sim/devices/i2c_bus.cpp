#include "sim/devices/i2c_bus.h"

namespace sim {
namespace {

// Each bus has a group of GPIO pins.
constexpr unsigned kFirstPinOfBus[] = {78, 70};
constexpr unsigned kSclSense = 0;
constexpr unsigned kSdaSense = 1;
constexpr unsigned kSelect = 4;
constexpr unsigned kSclDrive = 5;
constexpr unsigned kSdaDrive = 6;

}  // namespace

I2cBus::I2cBus(Gpio& gpio, unsigned number) : mGpio(gpio), mFirstPin(kFirstPinOfBus[number]) {
    gpio.connectInput(mFirstPin + kSclSense, [this] { return scl(); });
    gpio.connectInput(mFirstPin + kSdaSense, [this] { return sda(); });
    gpio.onChange([this] { watchClock(); });
}

bool I2cBus::pulledLowByPin(unsigned drivePin) const {
    return mGpio.output(mFirstPin + kSelect).value_or(false) && !mGpio.output(mFirstPin + drivePin).value_or(true);
}

bool I2cBus::sda() const {
    return mSdaHeldForPulses == 0 && !pulledLowByPin(kSdaDrive);
}

bool I2cBus::scl() const {
    return !mSclHeld && !pulledLowByPin(kSclDrive);
}

// A chip puts out its next bit when the clock falls.
void I2cBus::watchClock() {
    if (mSclBefore && !scl() && !mSclHeld && mSdaHeldForPulses > 0) {
        --mSdaHeldForPulses;
    }
    mSclBefore = scl();
}

I2cTarget* I2cBus::start(std::uint8_t address, bool reading, Time bitTime) {
    I2cTarget* addressed = nullptr;
    for (I2cTarget* target : mTargets) {
        if (target->start(address, reading, bitTime)) {
            addressed = target;
        }
    }
    return addressed;
}

}  // namespace sim
