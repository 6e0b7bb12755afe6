/*
 * Keeps the use, valid count, reads and wear of each erase block in memory, and carries a block
 * through its life: retired to spare, erased, signed in use, filled by append() and emptied by
 * release(). Wear is stored as the distance from the most worn block, so one erase changes either
 * one distance or all the others. The sums in the census are cached; a change that can affect them
 * must drop the cache, and the next census() counts again. At most one data block and one map
 * block are open for writing at a time.
 */
#include "fs/ftl/block_table.h"

#include <algorithm>

#include "fs/port/failure.h"

namespace fs::ftl {
namespace {

constexpr std::uint8_t kDriverKind = 3;
constexpr std::uint32_t kLittleWornDelta = 16;
constexpr std::uint32_t kHighestWear = 0xFFFFFFFE;
constexpr std::uint32_t kReadDisturbLimit = 1'000'000;

}  // namespace

BlockTable::BlockTable(Region& region) : mRegion(region), mLayout(region.layout()), mBlocks(mLayout.blockCount) {
    mStatistics.driverKind = kDriverKind;
}

// The census is dropped when the reference is handed out, not when it is written through. Do not
// call census() between the two, or it will cache the old values.
BlockStatus& BlockTable::change(BlockIndex block) {
    mCensus.reset();
    return mBlocks[block];
}

const Census& BlockTable::census() {
    if (!mCensus) {
        mCensus = ftl_recount();
    }
    return *mCensus;
}

const std::optional<WritePosition>& BlockTable::position(Use use) const {
    // Any use other than Map is answered with the data position.
    return use == Use::Map ? mMapPosition : mDataPosition;
}

void BlockTable::setPosition(Use use, std::optional<WritePosition> position) {
    (use == Use::Map ? mMapPosition : mDataPosition) = position;
    mCensus.reset();
}

bool BlockTable::isOpen(BlockIndex block) const {
    const auto& open = position(mBlocks[block].use);
    return open && open->block == block;
}

std::uint32_t BlockTable::freeSectors(Use use) const {
    return position(use) ? mLayout.blockSectors - position(use)->index : 0;
}

std::uint32_t BlockTable::wastedSectors(BlockIndex block) const {
    const BlockStatus& status = mBlocks[block];
    // The rest of an open block can still be written, so it is not waste. With 62 payload sectors,
    // 10 written and 7 of them valid, 52 are free and 62 - 7 - 52 = 3 are wasted.
    return mLayout.payloadSectors - status.valid - (isOpen(block) ? freeSectors(status.use) : 0);
}

PhysicalSector BlockTable::append(Use use) {
    // A block must be open for this use; the position is not tested here.
    WritePosition& next = *(use == Use::Map ? mMapPosition : mDataPosition);
    const PhysicalSector sector = mLayout.sectorAt(next.block, next.index++);
    // The census can stay: it ignores the valid count of an open block. When the block is full,
    // setPosition() closes it and drops the census.
    ++mBlocks[next.block].valid;
    if (next.index == mLayout.blockSectors) {
        setPosition(use, std::nullopt);
    }
    return sector;
}

// The sector or map page was counted when it was appended or found at mount, so the count cannot be 0 here.
void BlockTable::release(BlockIndex block) {
    BlockStatus& status = mBlocks[block];
    --status.valid;
    status.cold = false;
    // A data block matters to the census only once it is empty, but for map blocks the census
    // keeps the fewest live pages.
    if (status.valid == 0 || status.use == Use::Map) {
        mCensus.reset();
    }
}

BlockIndex BlockTable::spare(SpareRank rank) {
    const Census& counts = census();
    // With more spares than the reserve there is at least one, so the subtraction below cannot
    // wrap. With two spares a rank of 3 falls back to index 1, the more worn of them.
    require(counts.spareBlocks > reserve, kInconsistent);
    return counts.bestSpares[std::min(static_cast<std::uint32_t>(rank), counts.spareBlocks - 1)];
}

void BlockTable::prepareFree(BlockIndex block) {
    eraseIfNeeded(block);
    mRegion.sign(block, BlockKind::Free);
    // From now on eraseIfNeeded() passes over this block, so the erase done ahead is not repeated
    // when it is taken into use.
    change(block).use = Use::Erased;
}

void BlockTable::prepareData(BlockIndex block) {
    eraseIfNeeded(block);
    beginUse(block, Use::Data);
}

void BlockTable::prepareMap(BlockIndex block, std::uint32_t state) {
    eraseIfNeeded(block);
    // The state is written before the block is signed as in use, so a signed map block has one.
    mRegion.writeState(block, state);
    beginUse(block, Use::Map);
}

void BlockTable::ftl_retire_block(BlockIndex block) {
    BlockStatus& retired = change(block);
    // Resets everything but the wear, and so makes the block NeedsErase.
    retired = {.wearDelta = retired.wearDelta};
    // The coming erase is counted here. With a highest wear of 100, a block at distance 5 goes to
    // 4, from 95 erases to 96. A block at distance 0 raises the highest to 101, and all the others
    // move one further away.
    if (retired.wearDelta != 0) {
        --retired.wearDelta;
        return;
    }
    mStatistics.highestWearCount = std::min(mStatistics.highestWearCount, kHighestWear - 1) + 1;
    for (BlockStatus& other : mBlocks) {
        // A distance of 255 cannot grow; the lost step is counted as an overflow instead.
        if (other.wearDelta == BlockStatus::kHighestWearDelta) {
            ++mStatistics.wearDeltaOverflows;
        } else if (&other != &retired) {
            ++other.wearDelta;
        }
    }
}

void BlockTable::setWear(BlockIndex block, std::uint32_t wear) {
    // The highest wear must be set before, and not be below this one, or the subtraction wraps.
    // With a highest of 1000 and a wear of 700, the distance 300 is stored as 255 and counted as
    // an overflow.
    const std::uint32_t delta = mStatistics.highestWearCount - wear;
    mStatistics.wearDeltaOverflows += delta > BlockStatus::kHighestWearDelta ? 1 : 0;
    change(block).wearDelta = std::min(delta, BlockStatus::kHighestWearDelta);
}

void BlockTable::countRead(BlockIndex block) {
    BlockStatus& status = mBlocks[block];
    // Stops at the limit, so the counter cannot wrap and make a disturbed block look fresh.
    status.reads = std::min(status.reads + 1, kReadDisturbLimit);
    mayHaveDisturbedBlock = mayHaveDisturbedBlock || isDisturbed(status);
}

bool BlockTable::isDisturbed(const BlockStatus& status) {
    return status.reads >= kReadDisturbLimit && status.valid != 0;
}

// How much of the space that holds no data would have to be erased before it can be written.
std::uint8_t BlockTable::ftl_used_percent() const {
    std::uint32_t total = 0;
    std::uint32_t writable = freeSectors(Use::Data) + freeSectors(Use::Map);
    for (const BlockStatus& status : mBlocks) {
        total += mLayout.payloadSectors - status.valid;
        writable += status.use == Use::Erased ? mLayout.payloadSectors : 0;
    }
    // With 400 sectors holding no data, 300 of them writable at once, the result is 25. With no
    // such sectors at all it is 100.
    return static_cast<std::uint8_t>(total == 0 ? 100 : 100 - 100 * writable / total);
}

Census BlockTable::ftl_recount() {
    Census counts;
    std::vector<BlockIndex> spares;
    // Starts at a value no live page count exceeds, so any closed map block with live pages
    // replaces it.
    std::uint32_t fewestPages = mLayout.blockSectors;
    for (BlockIndex block = 0; block < size(); ++block) {
        const BlockStatus& status = mBlocks[block];
        if (status.isSpare()) {
            spares.push_back(block);
            counts.littleWornSpares += status.wearDelta > kLittleWornDelta ? 1 : 0;
            continue;
        }
        counts.highestDeltaInUse = std::max(counts.highestDeltaInUse, status.wearDelta);
        if (status.use == Use::Map) {
            ++counts.mapBlocks;
            fewestPages = status.valid != 0 && !isOpen(block) ? std::min(fewestPages, status.valid) : fewestPages;
        } else if (status.valid == 0 && !isOpen(block)) {
            counts.hasEmptyDataBlock = true;
        }
    }
    counts.spareBlocks = static_cast<std::uint32_t>(spares.size());
    // With closed map blocks of 40 and 12 live pages the estimate is 11. A single map block gives
    // 0.
    counts.pendingMapWrites = counts.mapBlocks > 1 ? fewestPages - 1 : 0;
    std::partial_sort_copy(spares.begin(), spares.end(), counts.bestSpares.begin(), counts.bestSpares.end(),
                           [this](BlockIndex left, BlockIndex right) {
                               // A greater distance means less wear, so it comes first; the lower
                               // index breaks a tie. Only the best four are kept, which is as far
                               // as SpareRank reaches.
                               const std::uint32_t leftDelta = mBlocks[left].wearDelta;
                               const std::uint32_t rightDelta = mBlocks[right].wearDelta;
                               return leftDelta != rightDelta ? leftDelta > rightDelta : left < right;
                           });
    mStatistics.highestWearDelta =
        std::max(mStatistics.highestWearDelta, static_cast<std::uint8_t>(counts.highestDeltaInUse));
    return counts;
}

void BlockTable::eraseIfNeeded(BlockIndex block) {
    if (mBlocks[block].use != Use::Erased) {
        // The wear passed on includes this erase already, because ftl_retire_block() counted it.
        mRegion.erase(block, mStatistics.highestWearCount - mBlocks[block].wearDelta);
    }
}

void BlockTable::beginUse(BlockIndex block, Use use) {
    mRegion.sign(block, BlockKind::InUse);
    mBlocks[block] = {.use = use, .wearDelta = mBlocks[block].wearDelta};
    // Writing starts behind the header. A block that was open for this use is closed by this, and
    // its unwritten sectors become waste. Setting the position also drops the census, which the
    // direct assignment above does not.
    setPosition(use, WritePosition{block, mLayout.headerSectors});
}

}  // namespace fs::ftl
