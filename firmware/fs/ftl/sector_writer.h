// Appends data sectors to the open block and keeps the map in step. The caller has made sure of the spare blocks.
#pragma once

#include <functional>
#include <optional>

#include "fs/ftl/sector_map.h"

namespace fs::ftl {

class SectorWriter {
public:
    using NextBlock = std::function<std::optional<BlockIndex>()>;

    SectorWriter(Region& region, BlockTable& blocks, SectorMap& map);

    void write(std::uint32_t logical, cc::ByteView payload);
    void discard(std::uint32_t logical);

    // Moves every valid sector out of a data block.
    void ftl_relocate_block(BlockIndex block);

    // Fills a new, well-worn block from the given ones, keeping what rests apart from what is being written.
    void gather(const NextBlock& next);

    // Retires the data blocks that have no valid sector left.
    void ftl_release_empty();

    // The block that lost a sector last, and so is likely to lose more by itself.
    [[nodiscard]] bool isBeingOverwritten(BlockIndex block) const { return mLastReleased == block; }

    std::uint32_t movedSectors = 0;

private:
    void moveSectors(BlockIndex block, bool stopWhenFull);
    void ftl_release_sector(PhysicalSector sector);

    Region& mRegion;
    const Layout& mLayout;
    BlockTable& mBlocks;
    SectorMap& mMap;
    std::optional<BlockIndex> mLastReleased;
};

}  // namespace fs::ftl
