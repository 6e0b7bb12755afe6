#include "fs/ftl/sector_map.h"

#include <algorithm>
#include <utility>

#include "fs/port/failure.h"

namespace fs::ftl {

SectorMap::SectorMap(Region& region, BlockTable& blocks)
    : mRegion(region),
      mLayout(region.layout()),
      mBlocks(blocks),
      mLocations(mLayout.mapPages, kUnmapped),
      mCache(
          std::min(mLayout.mapPages, kCachedPages), kSectorSize,
          [this](std::uint32_t page, cc::ByteSpan contents) { readPage(page, contents); },
          [this](std::uint32_t page, cc::ByteView contents) { ftl_write_map_page(page, contents); }) {}

SectorMap::Run SectorMap::runAt(std::uint32_t logical, std::uint32_t most) {
    const cc::ByteView page = mCache.view(logical / kEntriesPerMapPage);
    const std::uint32_t index = logical % kEntriesPerMapPage;
    Run run{mapEntry(page, index), 1};
    require(run.first == kUnmapped || mLayout.blockOf(run.first) < mLayout.blockCount, kInconsistent);

    const std::uint32_t step = run.first == kUnmapped ? 0 : 1;
    most = std::min({most, kEntriesPerMapPage - index, step != 0 ? kUnmapped - run.first : most});
    while (run.count < most && mapEntry(page, index + run.count) == run.first + step * run.count) {
        ++run.count;
    }
    return run;
}

void SectorMap::assign(std::uint32_t logical, PhysicalSector physical) {
    const cc::ByteSpan page = mCache.change(logical / kEntriesPerMapPage);
    cc::storeLe(page.subspan(logical % kEntriesPerMapPage * sizeof(std::uint16_t)),
                static_cast<std::uint16_t>(physical));
}

void SectorMap::ftl_move_map_block(BlockIndex block) {
    if (mBlocks.isOpen(block)) {
        mBlocks.setPosition(Use::Map, std::nullopt);
    }
    for (std::uint32_t page = 0; mBlocks[block].valid != 0 && !mBlocks[block].isSpare(); ++page) {
        require(page < mLocations.size(), kInconsistent);
        const PhysicalSector location = mLocations[page];
        if (location != kUnmapped && mLayout.blockOf(location) == block && !mCache.writeIfCached(page)) {
            ftl_write_map_page(page, mRegion.readForCopy(location));
        }
    }
    ++mBlocks.statistics().blocksRecycled;
}

void SectorMap::setNewest(std::uint32_t sequence, std::uint32_t generation) {
    mSequence = sequence;
    mGeneration = generation;
}

// The copy has the same sequence number and the next generation. While both exist, a mount believes the older.
void SectorMap::reopen(BlockIndex newest, BlockIndex spare) {
    mGeneration = (mGeneration + 1) % MapTag::kGenerations;
    mBlocks.change(spare).use = Use::NeedsErase;
    mBlocks.prepareMap(spare, mSequence);
    ftl_move_map_block(newest);
    mRegion.writeKind(newest, BlockKind::Obsolete);
}

void SectorMap::writeFormatMarker(BlockIndex spare) {
    mGeneration = 0;
    mBlocks.prepareMap(spare, BlockHeader::kFormatMarker);
    appendPage(MapTag::kFormatMarkerPage, cc::Bytes(kSectorSize, FlashChip::kErased));
}

void SectorMap::clear() {
    std::ranges::fill(mLocations, kUnmapped);
    mCache.drop(0, mLayout.mapPages);
    setNewest(1, 0);
}

void SectorMap::readPage(std::uint32_t page, cc::ByteSpan contents) {
    if (mLocations[page] == kUnmapped) {
        std::ranges::fill(contents, FlashChip::kErased);
        return;
    }
    mRegion.read(mLocations[page], contents);
    mBlocks.countRead(mLayout.blockOf(mLocations[page]));
}

void SectorMap::ftl_write_map_page(std::uint32_t page, cc::ByteView contents) {
    if (!mBlocks.position(Use::Map)) {
        require(mSequence < BlockHeader::kTransfer - 1, kInconsistent);
        setNewest(mSequence + 1, 0);
        mBlocks.prepareMap(mBlocks.spare(SpareRank::ForMap), mSequence);
    }
    const PhysicalSector old = std::exchange(mLocations[page], appendPage(page, contents));
    if (old != kUnmapped) {
        const BlockIndex block = mLayout.blockOf(old);
        mBlocks.release(block);
        if (mBlocks[block].valid == 0) {
            mBlocks.ftl_retire_block(block);
        }
    }
}

PhysicalSector SectorMap::appendPage(std::uint32_t page, cc::ByteView contents) {
    const PhysicalSector sector = mBlocks.append(Use::Map);
    mRegion.write(sector, contents);
    mRegion.commitMapTag(sector, {page, mGeneration});
    return sector;
}

}  // namespace fs::ftl
