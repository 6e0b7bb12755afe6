// A chip on an I2C bus. Every chip sees every start condition, as on the wire.
#pragma once

#include <cstdint>

#include "sim/devices/machine.h"

namespace sim {

class I2cTarget {
public:
    virtual ~I2cTarget() = default;

    // A start or repeated start with its address byte, sent with that bit time. True acknowledges it.
    virtual bool start(std::uint8_t address, bool reading, Time bitTime) = 0;
    // The rest goes only to the chip that acknowledged. True acknowledges the byte.
    virtual bool receive(std::uint8_t byte) = 0;
    virtual std::uint8_t transmit() = 0;
    virtual void stop() = 0;
};

}  // namespace sim
