#include "fs/ftl/layout.h"

#include <algorithm>

#include "fs/port/failure.h"
#include "fs/volume/sector_buffer.h"

namespace fs::ftl {
namespace {

constexpr std::uint32_t kFewestBlocks = 7;
constexpr std::uint32_t kLargestEraseBlock = 128 * 1024;
constexpr std::uint32_t kWorkingBlocks = 5;  // the first map block, and room for collection
constexpr std::uint32_t kHeaderWords = 3;

std::uint32_t headerSectorsFor(std::uint32_t blockSectors) {
    std::uint32_t sectors = 1;
    while (sectors * kSectorSize < sizeof(std::uint32_t) * (kHeaderWords + blockSectors - sectors)) {
        ++sectors;
    }
    return sectors;
}

}  // namespace

Layout::Layout(const FlashRegion& region) {
    const std::uint32_t blockSize = region.eraseBlockSize;
    require(std::has_single_bit(blockSize) && blockSize > kSectorSize && blockSize <= kLargestEraseBlock, kInvalid);
    blockCount = region.size / blockSize;
    blockSectors = blockSize / kSectorSize;
    require(blockCount >= kFewestBlocks, kInvalid);
    require(blockCount * blockSectors <= kUnmapped, kTooLarge);

    headerSectors = headerSectorsFor(blockSectors);
    payloadSectors = blockSectors - headerSectors;

    std::uint32_t capacity = payloadSectors * (blockCount - kWorkingBlocks);
    for (std::uint32_t blocksOfMap = 1; divideRoundingUp(capacity, kEntriesPerMapPage) > blocksOfMap * blockSectors;
         ++blocksOfMap) {
        capacity -= payloadSectors;
    }
    // A tenth is held back, so that collection always finds sectors to reclaim.
    logicalSectors = capacity - std::max<std::uint32_t>(capacity / 10, 1);
    mapPages = divideRoundingUp(logicalSectors, kEntriesPerMapPage);
    mapBlocks = divideRoundingUp(mapPages, payloadSectors);
}

std::uint32_t Layout::blocksFor(std::uint32_t sectors, std::uint32_t free) const {
    return sectors > free ? divideRoundingUp(sectors - free, payloadSectors) : 0;
}

}  // namespace fs::ftl
