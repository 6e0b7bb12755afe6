/*
 * Matches a chip's identifier against a constant table and derives worst-case limits from the same
 * table, so a new entry affects both. The pointers handed out stay valid for the whole run of the
 * program.
 */
#include "fs/drivers/spi_nor_chips.h"

#include <algorithm>

namespace fs {
namespace {

using enum SpiNorFamily;

constexpr std::uint8_t kQuadData = 0x32;
constexpr std::uint8_t kQuadAddressAndData = 0x38;

constexpr SpiNorChipInfo spiNorChipTable[] = {
    {"Macronix 25L3233", Macronix, 0x20, 0x16, 2, 650, 80, 40, kQuadAddressAndData, 0x40},
    {"Macronix 25L6433", Macronix, 0x20, 0x17, 2, 650, 80, 40, kQuadAddressAndData, 0x40},
    {"Macronix 25L128s33", Macronix, 0x20, 0x18, 2, 650, 80, 40, kQuadAddressAndData, 0xC0},
    {"Macronix 25L256s33", Macronix, 0x20, 0x19, 2, 2000, 210, 40, kQuadAddressAndData, 0xC0},
    {nullptr, WithErrorBits, 0x20, 0x18, 3, 2000, 200, 15, kQuadData},
    {"ISSI IS25LP128 Detected", Issi, 0x60, 0x18, 2, 1000, 90, 15, kQuadData},
    {"ISSI IS25LP256 Detected", Issi, 0x60, 0x19, 4, 1500, 180, 25, kQuadData},
    {"Winbond W25Q128JV Detected", Winbond, 0x40, 0x18, 3, 2000, 200, 15, kQuadData},
    {"Winbond W25Q256JV Detected", Winbond, 0x40, 0x19, 3, 2000, 400, 15, kQuadData},
};

}  // namespace

const SpiNorChipInfo* findSpiNorChip(std::uint32_t identifier) {
    for (const SpiNorChipInfo& chip : spiNorChipTable) {
        // The identifier is rebuilt with the manufacturer in the lowest byte: 0xEF, 0x40 and 0x18
        // give 0x1840EF. All three bytes must match.
        if (identifier == static_cast<std::uint32_t>(static_cast<int>(chip.family) | chip.memoryType << 8 |
                                                     chip.capacityCode << 16)) {
            // The entry found may have a null name, so callers must check before printing it.
            return &chip;
        }
    }
    return nullptr;
}

// Takes a pointer to the member to compare: for chipEraseWait the result is 400. The table must
// not be empty, as a maximum needs at least one entry.
std::uint32_t longestSpiNorLimit(std::uint32_t SpiNorChipInfo::*limit) {
    return std::ranges::max(spiNorChipTable, {}, limit).*limit;
}

}  // namespace fs
