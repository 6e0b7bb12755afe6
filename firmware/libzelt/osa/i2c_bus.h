// The I2C bus as the secure element's driver sees it. Addresses are in the 8-bit form.
#pragma once

#include <cstdint>

#include "libzelt/core/bytes.h"

namespace cal {
class I2CBus;
}

class osa_i2cbus {
public:
    virtual ~osa_i2cbus() = default;

    [[nodiscard]] virtual bool ready() = 0;
    [[nodiscard]] virtual std::uint32_t clock() = 0;  ///< In Hz.

    // The lock nests.
    virtual void lock() = 0;
    virtual void unlock() = 0;

    // False when the device does not acknowledge.
    virtual bool write(std::uint8_t address, zelt::byte_view data) = 0;
    virtual bool read(std::uint8_t address, zelt::byte_span buffer) = 0;

    /// Holds the data line low for long enough to wake the secure element, and waits until it listens.
    virtual bool wake(std::uint8_t address) = 0;
};

/// The board's bus, which the secure element shares with the EEPROM.
class osa_i2cbus_impl : public osa_i2cbus {
public:
    explicit osa_i2cbus_impl(cal::I2CBus& bus) : m_bus(bus) {}

    [[nodiscard]] bool ready() override;
    [[nodiscard]] std::uint32_t clock() override;
    void lock() override;
    void unlock() override;
    bool write(std::uint8_t address, zelt::byte_view data) override;
    bool read(std::uint8_t address, zelt::byte_span buffer) override;
    bool wake(std::uint8_t address) override;

private:
    cal::I2CBus& m_bus;
};
