// A serial EEPROM with 16-bit addresses and 64-byte pages. Each read, and each page of a write with its write cycle,
// holds the bus, so no other device's transfers come in between. Exceptions of the bus pass through.
#pragma once

#include <cstdint>

#include "cal/i2c/i2c_bus.h"
#include "cc/bytes.h"

namespace cal {

class EepromInf {
public:
    EepromInf(I2CBus& bus, std::uint16_t deviceAddress) : mBus(bus), mDeviceAddress(deviceAddress) {}

    [[nodiscard]] bool readEepromData(std::uint8_t* buffer, std::uint16_t length, std::uint16_t address) const;

    // Stops at the first page that fails. Raises std::runtime_error when the bus is not ready.
    [[nodiscard]] bool writeEepromData(const std::uint8_t* data, std::uint16_t length, std::uint16_t address);

private:
    bool writePage(cc::ByteView data, std::uint16_t address);
    bool waitForWriteCycle();

    I2CBus& mBus;
    std::uint16_t mDeviceAddress;
};

}  // namespace cal
