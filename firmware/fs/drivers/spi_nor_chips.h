// The serial NOR flash chips that the driver knows.
#pragma once

#include <cstdint>

namespace fs {

enum class SpiNorFamily : std::uint8_t {
    Macronix = 0xC2,
    WithErrorBits = 0x01,  // tells of a failed program or erase in its status register
    Issi = 0x9D,
    Winbond = 0xEF,
};

struct SpiNorChipInfo {
    const char* name;     // printed once the chip is configured; a Macronix name is followed by "Detected"
    SpiNorFamily family;  // the manufacturer's identifier
    std::uint8_t memoryType;
    std::uint8_t capacityCode;  // log2 of the size

    // Polls after which a wait is reported as overdue: each of 1 ms, for a chip erase of 1 s.
    std::uint32_t programWait;
    std::uint32_t readyWait;
    std::uint32_t chipEraseWait;
    std::uint32_t registerWait;

    std::uint8_t programCommand;
    std::uint8_t dummyCycleBits = 0;  // of the configuration register; they must be clear

    [[nodiscard]] std::uint32_t size() const { return std::uint32_t{1} << capacityCode; }
};

// By the three bytes of the JEDEC identifier, the first lowest. Null for an unknown chip, and for none.
[[nodiscard]] const SpiNorChipInfo* findSpiNorChip(std::uint32_t identifier);

// The highest value of that limit among all known chips: what the slowest of them may take when sound.
[[nodiscard]] std::uint32_t longestSpiNorLimit(std::uint32_t SpiNorChipInfo::*limit);

}  // namespace fs
