#include "fs/ftl/sector_writer.h"

#include <algorithm>
#include <utility>

#include "fs/port/failure.h"

namespace fs::ftl {

SectorWriter::SectorWriter(Region& region, BlockTable& blocks, SectorMap& map)
    : mRegion(region), mLayout(region.layout()), mBlocks(blocks), mMap(map) {}

void SectorWriter::write(std::uint32_t logical, cc::ByteView payload) {
    const PhysicalSector old = mMap.locate(logical);
    if (!mBlocks.position(Use::Data)) {
        mBlocks.prepareData(mBlocks.spare(SpareRank::ForWrites));
    }
    const PhysicalSector sector = mBlocks.append(Use::Data);
    mRegion.write(sector, payload);
    mRegion.writeTag(sector, logical);

    // The map goes last: until its page is on the flash, a power loss leaves the old sector in force.
    mMap.assign(logical, sector);
    ftl_release_sector(old);
}

void SectorWriter::discard(std::uint32_t logical) {
    if (const PhysicalSector old = mMap.locate(logical); old != kUnmapped) {
        mMap.assign(logical, kUnmapped);
        ftl_release_sector(old);
    }
}

void SectorWriter::ftl_relocate_block(BlockIndex block) {
    if (mBlocks.isOpen(block)) {
        mBlocks.setPosition(Use::Data, std::nullopt);
    }
    moveSectors(block, false);
}

void SectorWriter::gather(const NextBlock& next) {
    const std::optional<WritePosition> before = mBlocks.position(Use::Data);
    mBlocks.prepareData(mBlocks.spare(SpareRank::ForRestingData));
    while (mBlocks.position(Use::Data)) {
        const std::optional<BlockIndex> source = next();
        if (!source) {
            break;
        }
        moveSectors(*source, true);
    }
    if (before && mBlocks[before->block].valid != 0) {
        mBlocks.setPosition(Use::Data, before);
    }
}

void SectorWriter::ftl_release_empty() {
    // Until then the map on the flash may still point into those blocks.
    mMap.writeBack();
    for (BlockIndex block = 0; block < mBlocks.size(); ++block) {
        if (mBlocks[block].use == Use::Data && mBlocks[block].valid == 0 && !mBlocks.isOpen(block)) {
            mBlocks.ftl_retire_block(block);
        }
    }
}

// In logical order, so that each map page is changed once and not once for each of its sectors.
void SectorWriter::moveSectors(BlockIndex block, bool stopWhenFull) {
    ++mBlocks.statistics().blocksRecycled;
    const std::vector<std::uint32_t> tags = mRegion.readTags(block);
    std::vector<std::pair<std::uint32_t, PhysicalSector>> candidates;
    for (std::uint32_t index = mLayout.headerSectors; index < tags.size(); ++index) {
        if (tags[index] < mLayout.logicalSectors) {
            candidates.emplace_back(tags[index], mLayout.sectorAt(block, index));
        }
    }
    std::ranges::sort(candidates);

    for (const auto& [logical, sector] : candidates) {
        if (mBlocks[block].valid == 0 || (stopWhenFull && !mBlocks.position(Use::Data))) {
            return;
        }
        if (mMap.locate(logical) == sector) {
            write(logical, mRegion.readForCopy(sector));
            ++movedSectors;
        }
    }
    require(mBlocks[block].valid == 0, kInconsistent);
}

void SectorWriter::ftl_release_sector(PhysicalSector sector) {
    if (sector != kUnmapped) {
        const BlockIndex block = mLayout.blockOf(sector);
        mBlocks.release(block);
        mLastReleased = mBlocks[block].valid != 0 ? std::optional(block) : std::nullopt;
    }
}

}  // namespace fs::ftl
