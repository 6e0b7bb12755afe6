// NOR flash as its users see it: programming can only clear bits, and only an erase sets them again.
// Every operation returns 0 or a negative code. None throws or allocates, since the fatal stop uses them too.
#pragma once

#include <cstdint>

#include "cc/bytes.h"

namespace fs {

constexpr int kFlashError = -1;
constexpr int kFlashTransferError = -2;
constexpr int kFlashEraseError = -3;

class FlashChip {
public:
    static constexpr std::uint32_t kSectorSize = 512;
    static constexpr std::uint8_t kErased = 0xFF;

    virtual ~FlashChip() = default;

    [[nodiscard]] virtual std::uint32_t size() const = 0;

    // Addresses and sizes are multiples of 4.
    [[nodiscard]] virtual int read_data(std::uint32_t address, cc::ByteSpan bytes) = 0;
    [[nodiscard]] virtual int write_data(std::uint32_t address, cc::ByteView bytes) = 0;
    [[nodiscard]] virtual int eraseBlock(std::uint32_t address) = 0;

    // Words are big-endian.
    [[nodiscard]] int read_long(std::uint32_t address, std::uint32_t& value);
    [[nodiscard]] int writeLong(std::uint32_t address, std::uint32_t value);

    [[nodiscard]] int spi_read_byte(std::uint32_t address, std::uint8_t& value);

    // The byte keeps only the bits that it shares with `value`.
    [[nodiscard]] int writeByte(std::uint32_t address, std::uint8_t value);

    // 1 when the sector is all ones, 0 when it is not.
    [[nodiscard]] int isSectorBlank(std::uint32_t address);
};

// A run of erase blocks.
struct FlashRegion {
    const char* name = nullptr;
    std::uint32_t size = 0;
    std::uint32_t eraseBlockSize = 0;
    std::uint32_t base = 0;

    // Addresses beyond a chip wrap round to its start, where the boot image lies.
    [[nodiscard]] bool fitsInto(const FlashChip& chip) const {
        return size <= chip.size() && base <= chip.size() - size;
    }
};

// Refuses a region that does not fit into the chip.
[[nodiscard]] int eraseRegion(FlashChip& chip, const FlashRegion& region);

}  // namespace fs
