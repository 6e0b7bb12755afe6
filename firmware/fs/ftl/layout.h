// The sizes of a translation layer, all of which follow from the size of its region and of an erase block.
#pragma once

#include <bit>
#include <cstdint>

#include "fs/drivers/flash_chip.h"

namespace fs::ftl {

using BlockIndex = std::uint32_t;
using PhysicalSector = std::uint32_t;  // counted from the start of the region, header sectors included

constexpr std::uint32_t kSectorSize = FlashChip::kSectorSize;
constexpr std::uint32_t kEntriesPerMapPage = kSectorSize / sizeof(std::uint16_t);
constexpr PhysicalSector kUnmapped = 0xFFFF;

struct Layout {
    // Fails with kInvalid for too few blocks or a bad block size, and with kTooLarge for too many sectors.
    explicit Layout(const FlashRegion& region);

    [[nodiscard]] BlockIndex blockOf(PhysicalSector sector) const { return sector >> std::countr_zero(blockSectors); }
    [[nodiscard]] std::uint32_t indexOf(PhysicalSector sector) const { return sector & (blockSectors - 1); }
    [[nodiscard]] PhysicalSector sectorAt(BlockIndex block, std::uint32_t index) const {
        return block * blockSectors + index;
    }

    // The blocks needed for that many sectors, beyond the `free` ones that an open block still has.
    [[nodiscard]] std::uint32_t blocksFor(std::uint32_t sectors, std::uint32_t free) const;

    std::uint32_t blockCount = 0;
    std::uint32_t blockSectors = 0;
    std::uint32_t headerSectors = 0;
    std::uint32_t payloadSectors = 0;  // of a block
    std::uint32_t logicalSectors = 0;
    std::uint32_t mapPages = 0;
    std::uint32_t mapBlocks = 0;  // that the map fills at least
};

}  // namespace fs::ftl
