/*
 * Links the blocks of a flash volume into chains, by a table that holds for each block the number
 * of its successor and that lies on the medium in two copies. Changes go through a sector cache to
 * the working copy, while mChangedSectors notes the sectors that the committed copy lacks.
 * writeWorkingCopy has to come before updateCommittedCopy, and recover makes the copies agree
 * again from the one that the control state selects. One end-of-chain mark may wait in
 * mPendingEnd, outside both cache and medium.
 */
#include "fs/flash_volume/block_table.h"

#include <algorithm>
#include <array>
#include <utility>

#include "fs/port/failure.h"

namespace fs::fvol {
namespace {

constexpr std::uint32_t kCachedSectors = 10;

using LinkBytes = std::array<std::uint8_t, sizeof(Block)>;

// Calls visit(sector, offset in it, piece) for the one or two sectors that hold a block's link.
template <typename Visit>
void forEachPiece(const Geometry& geometry, Block block, LinkBytes& link, Visit visit) {
    // Links are packed without regard to sectors. With links of 3 bytes and sectors of 512, block
    // 170 starts at position 510, so two bytes come from sector 0 and the third from the start of
    // sector 1.
    const std::uint64_t position = std::uint64_t{block} * geometry.linkWidth;
    const auto sector = static_cast<std::uint32_t>(position / geometry.sectorSize);
    const auto offset = static_cast<std::uint32_t>(position % geometry.sectorSize);
    const std::uint32_t inFirst = std::min(geometry.linkWidth, geometry.sectorSize - offset);
    visit(sector, offset, cc::ByteSpan(link).first(inFirst));
    if (inFirst < geometry.linkWidth) {
        visit(sector + 1, 0, cc::ByteSpan(link).subspan(inFirst, geometry.linkWidth - inFirst));
    }
}

}  // namespace

BlockTable::BlockTable(Medium& medium)
    : mMedium(medium),
      mGeometry(medium.geometry()),
      mCache(
          std::min(mGeometry.tableSectors, kCachedSectors), mGeometry.sectorSize,
          [this](std::uint32_t sector, cc::ByteSpan bytes) { mMedium.read(mGeometry.workingTable() + sector, bytes); },
          [this](std::uint32_t sector, cc::ByteView bytes) {
              mMedium.write(mGeometry.workingTable() + sector, bytes);
          }),
      mChangedSectors(mGeometry.tableSectors) {}

Block BlockTable::next(Block block) {
    require(block < mGeometry.blockCount, kInconsistent);
    // The table still holds the old link of this block, so the pending mark has to answer first.
    if (block == mPendingEnd) {
        return kEndOfChain;
    }
    // Bytes beyond linkWidth stay zero, so that a narrow link loads as its own value.
    LinkBytes link{};
    forEachPiece(mGeometry, block, link, [&](std::uint32_t sector, std::uint32_t offset, cc::ByteSpan piece) {
        std::ranges::copy(mCache.view(sector).subspan(offset, piece.size()), piece.begin());
    });
    const auto stored = cc::loadLe<Block>(link);
    require(stored < mGeometry.blockCount || stored == mGeometry.endMarker(), kInconsistent);
    return stored < mGeometry.blockCount ? stored : kEndOfChain;
}

void BlockTable::setNext(Block block, Block next) {
    require(block < mGeometry.blockCount, kInconsistent);
    // Comes before any use of the cache, which may write an earlier change to the working table to
    // make room.
    mMedium.markChanged();
    // A chain that grows by setNext(5, 6) and then setNext(6, kEndOfChain) drops the mark pending
    // for 5 unwritten, and just the last block's mark reaches the table.
    if (block == mPendingEnd) {
        mPendingEnd = kNone;
    }
    if (next == kEndOfChain) {
        writePendingEnd();
        mPendingEnd = block;
    } else {
        write(block, next);
    }
}

void BlockTable::format() {
    SectorBuffer contents(mGeometry.sectorSize);
    SectorBuffer scratch(mGeometry.sectorSize);
    std::uint64_t position = 0;
    for (std::uint32_t sector = 0; sector < mGeometry.tableSectors; ++sector) {
        for (std::uint8_t& byte : contents.bytes()) {
            // Chains all blocks in ascending order. With 1000 blocks and links of 3 bytes,
            // positions 897 to 899 belong to block 299 and get 300 as 0x2C, 0x01, 0x00; block 999
            // gets the end marker, and the bytes after it are zero.
            const std::uint64_t successor = position / mGeometry.linkWidth + 1;
            const std::uint64_t link = successor < mGeometry.blockCount    ? successor
                                       : successor == mGeometry.blockCount ? mGeometry.endMarker()
                                                                           : 0;
            byte = static_cast<std::uint8_t>(link >> (position++ % mGeometry.linkWidth * 8));
        }
        writeDiffering(mGeometry.committedTable() + sector, contents.bytes(), scratch.bytes());
        writeDiffering(mGeometry.workingTable() + sector, contents.bytes(), scratch.bytes());
    }
}

// Goes past the cache, so sectors cached earlier would keep their old contents.
void BlockTable::recover(std::uint32_t chunkSectors) {
    std::uint32_t source = mGeometry.committedTable();
    std::uint32_t target = mGeometry.workingTable();
    // In this state the working copy is the newer one and is taken as whole; in any other, its
    // changes are undone from the committed copy.
    if (mMedium.control().state == ControlState::Committing) {
        std::swap(source, target);
    }
    SectorBuffer contents(chunkSectors * mGeometry.sectorSize);
    SectorBuffer scratch(chunkSectors * mGeometry.sectorSize);
    for (std::uint32_t sector = 0; sector < mGeometry.tableSectors; sector += chunkSectors) {
        const std::size_t size = std::min(chunkSectors, mGeometry.tableSectors - sector) * mGeometry.sectorSize;
        mMedium.read(source + sector, contents.bytes().first(size));
        writeDiffering(target + sector, contents.bytes().first(size), scratch.bytes().first(size));
    }
}

bool BlockTable::writeWorkingCopy() {
    // The mark must enter the cache before the cache is written, or the chain's last block would
    // keep its old link on the medium.
    writePendingEnd();
    mCache.writeBack();
    return std::find(mChangedSectors.begin(), mChangedSectors.end(), true) != mChangedSectors.end();
}

void BlockTable::updateCommittedCopy() {
    for (std::uint32_t sector = 0; sector < mGeometry.tableSectors; ++sector) {
        if (mChangedSectors[sector]) {
            // A sector that has left the cache is read back from the working copy.
            mMedium.write(mGeometry.committedTable() + sector, mCache.view(sector));
            mChangedSectors[sector] = false;
        }
    }
}

void BlockTable::write(Block block, std::uint32_t stored) {
    LinkBytes link{};
    cc::storeLe(link, stored);
    forEachPiece(mGeometry, block, link, [&](std::uint32_t sector, std::uint32_t offset, cc::ByteSpan piece) {
        // An equal link leaves its sector unmarked, which spares a write to both copies.
        if (!std::ranges::equal(piece, mCache.view(sector).subspan(offset, piece.size()))) {
            std::ranges::copy(piece, mCache.change(sector).subspan(offset).begin());
            mChangedSectors[sector] = true;
        }
    });
}

void BlockTable::writePendingEnd() {
    if (hasPendingEnd()) {
        write(std::exchange(mPendingEnd, kNone), mGeometry.endMarker());
    }
}

// Takes whole sectors, with `scratch` as large as `wanted`; a sector that already matches costs a
// read and no write.
void BlockTable::writeDiffering(std::uint32_t firstSector, cc::ByteView wanted, cc::ByteSpan scratch) {
    mMedium.read(firstSector, scratch);
    for (std::uint32_t offset = 0; offset < wanted.size(); offset += mGeometry.sectorSize, ++firstSector) {
        const cc::ByteView sector = wanted.subspan(offset, mGeometry.sectorSize);
        if (!std::ranges::equal(sector, scratch.subspan(offset, sector.size()))) {
            mMedium.write(firstSector, sector);
        }
    }
}

}  // namespace fs::fvol
