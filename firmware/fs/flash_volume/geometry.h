// Where everything lies on the device of a flash volume. docs/flash-volume.md describes the format.
#pragma once

#include <cstdint>

#include "cc/bytes.h"

namespace fs::fvol {

using Block = std::uint32_t;

// No block, no entry. A field that is narrower than 32 bits stores these two as its two highest values.
constexpr std::uint32_t kNone = 0xFFFFFFFF;
constexpr Block kEndOfChain = 0xFFFFFFFE;

// A new data block is refused when fewer are free: the rest is kept for moving the pages of the record tables.
constexpr std::uint32_t kFreeBlocksForData = 9;

struct Geometry {
    std::uint32_t sectorSize = 0;
    std::uint32_t firstSector = 0;
    std::uint32_t sectorCount = 0;
    std::uint32_t sectorsPerBlock = 0;
    std::uint32_t blockCount = 0;
    std::uint32_t linkWidth = 0;     // bytes of a block number on the device
    std::uint32_t tableSectors = 0;  // of each copy of the block table
    std::uint32_t dataStart = 0;

    // The layout with the most blocks that fit. Fails with kNoSpace for a device that is too small, and with
    // kInvalid for sizes that the format cannot express.
    static Geometry fit(std::uint32_t sectorSize, std::uint32_t firstSector, std::uint32_t sectorCount,
                        std::uint32_t eraseUnit);

    [[nodiscard]] std::uint32_t blockSize() const { return sectorsPerBlock * sectorSize; }
    [[nodiscard]] std::uint32_t committedTable() const { return firstSector + 1; }
    [[nodiscard]] std::uint32_t workingTable() const { return committedTable() + tableSectors; }
    [[nodiscard]] std::uint32_t tablesEnd() const { return workingTable() + tableSectors; }
    [[nodiscard]] std::uint32_t sectorOf(Block block) const { return dataStart + block * sectorsPerBlock; }

    // The stored form of kEndOfChain, which is also the highest record id.
    [[nodiscard]] std::uint32_t endMarker() const { return (kNone >> (32 - 8 * linkWidth)) - 1; }
};

// Little-endian numbers of one to four bytes.
[[nodiscard]] std::uint32_t loadNarrow(cc::ByteView field);
void storeNarrow(cc::ByteSpan field, std::uint32_t value);

}  // namespace fs::fvol
