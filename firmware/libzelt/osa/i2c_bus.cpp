#include "libzelt/osa/i2c_bus.h"

#include "cal/i2c/i2c_bus.h"

bool osa_i2cbus_impl::ready() {
    return m_bus.isReady();
}

std::uint32_t osa_i2cbus_impl::clock() {
    return m_bus.getSclHz();
}

void osa_i2cbus_impl::lock() {
    m_bus.acquire();
}

void osa_i2cbus_impl::unlock() {
    m_bus.release();
}

bool osa_i2cbus_impl::write(std::uint8_t address, zelt::byte_view data) {
    return m_bus.write(address >> 1, data.data(), zelt::length_of(data));
}

bool osa_i2cbus_impl::read(std::uint8_t address, zelt::byte_span buffer) {
    return m_bus.read(address >> 1, buffer.data(), zelt::length_of(buffer));
}

bool osa_i2cbus_impl::wake(std::uint8_t address) {
    return m_bus.wakeCryptoChip(address >> 1);
}
