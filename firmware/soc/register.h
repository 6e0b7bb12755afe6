// Access to the chip's 32-bit registers, and the addresses that DMA engines see.
#pragma once

#include <cstdint>

// Each port has: read32, write32, busAddress(pointer) and its inverse pointerAt(address).
#include "bus_port.h"

namespace soc {

constexpr std::uint32_t bit(unsigned position) {
    return std::uint32_t{1} << position;
}

// The bits `high` down to `low` of a register's value.
struct Field {
    unsigned high;
    unsigned low;

    [[nodiscard]] constexpr std::uint32_t mask() const { return (~std::uint32_t{0} >> (31 - high + low)) << low; }
    [[nodiscard]] constexpr std::uint32_t of(std::uint32_t word) const { return (word & mask()) >> low; }
    constexpr std::uint32_t operator()(std::uint32_t value) const { return (value << low) & mask(); }
};

// The read-modify-write operations are not atomic: a register shared between tasks needs an InterruptMask or a lock.
class Register {
public:
    constexpr explicit Register(std::uint32_t address) : mAddress(address) {}

    std::uint32_t read() const { return read32(mAddress); }
    void write(std::uint32_t value) const { write32(mAddress, value); }

    void modify(std::uint32_t mask, std::uint32_t value) const { write((read() & ~mask) | (value & mask)); }
    void setBits(std::uint32_t mask) const { modify(mask, mask); }
    void clearBits(std::uint32_t mask) const { modify(mask, 0); }
    [[nodiscard]] bool anySet(std::uint32_t mask) const { return (read() & mask) != 0; }

    [[nodiscard]] std::uint32_t read(Field field) const { return field.of(read()); }
    void write(Field field, std::uint32_t value) const { modify(field.mask(), field(value)); }

    // The register `index` words further on, in an array of registers.
    constexpr Register operator[](std::uint32_t index) const { return Register(mAddress + 4 * index); }

private:
    std::uint32_t mAddress;
};

}  // namespace soc
