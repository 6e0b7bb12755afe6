// The two wires of an I2C bus: the chips on them, a chip that holds one low, and the multiplexer in the programmable
// logic through which GPIO pins can take them over.
#pragma once

#include <vector>

#include "sim/devices/gpio.h"
#include "sim/devices/i2c_target.h"

namespace sim {

class I2cBus {
public:
    // `number` is that of the controller, 0 or 1.
    I2cBus(Gpio& gpio, unsigned number);

    // The chip must outlive the bus's last transfer.
    void attach(I2cTarget& target) { mTargets.push_back(&target); }

    // A chip that lost count in the middle of a byte: it lets SDA go after so many more clock pulses.
    void holdSdaLow(unsigned pulses) { mSdaHeldForPulses = pulses; }
    void holdSclLow(bool held) { mSclHeld = held; }

    [[nodiscard]] bool sda() const;
    [[nodiscard]] bool scl() const;

    // The chip that acknowledges the address, or null.
    I2cTarget* start(std::uint8_t address, bool reading, Time bitTime);

private:
    [[nodiscard]] bool pulledLowByPin(unsigned drivePin) const;
    void watchClock();

    Gpio& mGpio;
    unsigned mFirstPin;
    std::vector<I2cTarget*> mTargets;
    unsigned mSdaHeldForPulses = 0;
    bool mSclHeld = false;
    bool mSclBefore = true;
};

}  // namespace sim
