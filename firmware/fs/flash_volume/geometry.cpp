/*
 * Computes the layout of a volume and converts numbers of the width that it chose. Geometry::fit
 * starts from the smallest block allowed and enlarges it until chooseLinkWidth finds a width whose
 * links can number the blocks that sizeTables fits in.
 */
#include "fs/flash_volume/geometry.h"

#include <algorithm>
#include <array>

#include "fs/flash_volume/control_sector.h"
#include "fs/port/failure.h"
#include "fs/volume/sector_buffer.h"

namespace fs::fvol {
namespace {

constexpr std::uint32_t kSectorSizeStep = 32;
constexpr std::uint32_t kSmallestBlock = 512;
constexpr std::uint32_t kLargestBlock = 65536;
constexpr std::uint32_t kControlSectors = 2;

void sizeTables(Geometry& geometry) {
    const std::uint64_t sectorSize = geometry.sectorSize;
    // A block costs its own bytes and a link in both table copies. This ignores that tables fill
    // whole sectors, so the loop below corrects it: 100 sectors of 512 bytes, one per block, and
    // 2-byte links give 97, which needs 101 sectors, so 96 remain.
    std::uint64_t blocks =
        sectorSize * (geometry.sectorCount - kControlSectors) / (geometry.blockSize() + 2 * geometry.linkWidth);
    const auto tableSectors = [&] { return divideRoundingUp(blocks * geometry.linkWidth, sectorSize); };
    while (geometry.sectorCount < blocks * geometry.sectorsPerBlock + 2 * tableSectors() + kControlSectors) {
        --blocks;
    }
    geometry.blockCount = static_cast<std::uint32_t>(blocks);
    geometry.tableSectors = static_cast<std::uint32_t>(tableSectors());
}

// A wider link makes the tables larger and the blocks fewer, so a width may fail by being too wide as well.
bool chooseLinkWidth(Geometry& geometry) {
    // A width is accepted only for more blocks than the narrower one can number: 2 bytes serve up
    // to 65534 blocks, 3 bytes start at 65535.
    std::uint32_t fewestBlocks = 0;
    for (geometry.linkWidth = 2; geometry.linkWidth <= 4; ++geometry.linkWidth) {
        sizeTables(geometry);
        if (geometry.blockCount >= fewestBlocks && geometry.blockCount <= geometry.endMarker()) {
            return true;
        }
        fewestBlocks = geometry.endMarker() + 1;
    }
    return false;
}

}  // namespace

Geometry Geometry::fit(std::uint32_t sectorSize, std::uint32_t firstSector, std::uint32_t sectorCount,
                       std::uint32_t eraseUnit) {
    require(sectorSize % kSectorSizeStep == 0 && sectorSize >= ControlSector::kSmallestSize, kInvalid);
    // The second condition keeps firstSector + sectorCount within 32 bits.
    require(sectorSize <= kLargestBlock && sectorCount <= kNone - firstSector, kInvalid);
    // sizeTables subtracts the control sectors, which would wrap around for a smaller count.
    require(sectorCount >= kControlSectors, kNoSpace);

    Geometry geometry{.sectorSize = sectorSize, .firstSector = firstSector, .sectorCount = sectorCount};
    // An erase unit of 4096 with sectors of 512 gives 8; sectors of 2048 without an erase unit
    // give 1.
    geometry.sectorsPerBlock = std::max<std::uint32_t>(std::max(eraseUnit, kSmallestBlock) / sectorSize, 1);
    while (geometry.blockSize() <= kLargestBlock && !chooseLinkWidth(geometry)) {
        ++geometry.sectorsPerBlock;
    }
    require(geometry.blockSize() <= kLargestBlock, kInvalid);
    require(geometry.blockCount >= kFreeBlocksForData, kNoSpace);
    // Blocks are placed against the end of the range, so spare sectors lie between the tables and
    // the data.
    geometry.dataStart = firstSector + sectorCount - geometry.blockCount * geometry.sectorsPerBlock;
    return geometry;
}

std::uint32_t loadNarrow(cc::ByteView field) {
    std::array<std::uint8_t, sizeof(std::uint32_t)> wide{};
    std::ranges::copy(field, wide.begin());
    return cc::loadLe<std::uint32_t>(wide);
}

void storeNarrow(cc::ByteSpan field, std::uint32_t value) {
    // The high bytes are dropped, so kEndOfChain becomes FE FF in two bytes, which is endMarker.
    // loadNarrow does not widen it back: it returns 65534.
    std::array<std::uint8_t, sizeof(std::uint32_t)> wide{};
    cc::storeLe(wide, value);
    std::copy_n(wide.begin(), field.size(), field.begin());
}

}  // namespace fs::fvol
