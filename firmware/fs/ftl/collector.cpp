/*
 * Wins back spare blocks by moving valid sectors and map pages out of blocks with waste, and evens
 * out wear with the leveller. A run repeats single steps until one finds nothing to do; each step
 * looks at a fresh census and picks the most pressing task, with empty blocks first, then space,
 * then disturbed blocks, then wear. The step count is shared by these choices and makes a long run
 * less and less choosy. A step may lower the reserve of the block table, and its caller's guard
 * sets it back to 1.
 */
#include "fs/ftl/collector.h"

#include <algorithm>
#include <gsl/util>
#include <utility>

#include "fs/port/failure.h"

namespace fs::ftl {
namespace {

constexpr std::uint32_t kComfortableSpares = 4;

// A run that goes on stops merging, then tolerates fewer map blocks, then uses the reserve, and at last gives up.
constexpr std::uint32_t kMergingSteps = 4;
constexpr std::uint32_t kStepsPerMapBlock = 4;
constexpr std::uint32_t kStepsWithReserve = 30;
constexpr std::uint32_t kMostSteps = 40;

constexpr std::uint32_t kMovedBlocksPerMapRecycling = 5;
constexpr std::uint8_t kWorkAheadFromPercent = 10;

// Scores weigh one wasted sector above any difference in wear.
constexpr std::uint32_t kWearRange = BlockStatus::kHighestWearDelta + 1;

}  // namespace

Collector::Collector(const Layout& layout, BlockTable& blocks, SectorMap& map, SectorWriter& writer)
    : mLayout(layout), mBlocks(blocks), mMap(map), mWriter(writer), mLeveller(layout, blocks, map, writer) {}

void Collector::ftl_collect(Demand demand) {
    // Zero marks the start of a run: countStep() then resets the limits of the previous one.
    mSteps = 0;
    while (ftl_collect_step(demand)) {
    }
}

bool Collector::isDue(Demand demand) {
    const Census& census = mBlocks.census();
    const std::uint32_t delta = census.highestDeltaInUse;
    // The more uneven the wear, the less the little-worn spares excuse it: first any such spare is
    // enough, then it takes kComfortableSpares of them, and at the urgent distance none help.
    const bool wearIsUneven = (delta >= WearLeveller::kLevelFromDelta && census.littleWornSpares == 0) ||
                              (delta >= WearLeveller::kPressingDelta && census.littleWornSpares < kComfortableSpares) ||
                              delta >= WearLeveller::kUrgentDelta;
    return census.spareBlocks < kComfortableSpares || wearIsUneven || mBlocks.mayHaveDisturbedBlock ||
           ftl_space_due(demand);
}

// Does one piece of work per call, the cheapest first, and returns false when nothing is worth
// doing. Erasing a spare block now saves the time when it is taken for writing.
bool Collector::workAhead() {
    if (const auto dirty = mBlocks.best(
            [](BlockIndex, const BlockStatus& status) { return status.use == Use::NeedsErase ? 1U : 0U; })) {
        mBlocks.prepareFree(*dirty);
        return true;
    }
    if (mBlocks.census().hasEmptyDataBlock) {
        mWriter.ftl_release_empty();
        return true;
    }
    mSteps = 0;
    if (ftl_collect_step({})) {
        return true;
    }
    if (mBlocks.ftl_used_percent() < kWorkAheadFromPercent) {
        return false;
    }
    // dirty_recycle() may set the reserve to 0, and the guard restores it also when a failure
    // leaves the function early.
    const auto keepReserve = gsl::finally([this] { mBlocks.reserve = 1; });
    // The strictest limit: any map block beyond the number that the whole map needs is recycled.
    mMostMapBlocks = mLayout.mapBlocks;
    dirty_recycle();
    return true;
}

// Returns whether it found something to do.
bool Collector::ftl_collect_step(Demand demand) {
    const auto keepReserve = gsl::finally([this] { mBlocks.reserve = 1; });
    countStep();
    // Releasing empty blocks needs no copying, so it goes before everything else, but only when
    // there is a reason to collect at all.
    if (mBlocks.census().hasEmptyDataBlock && isDue(demand)) {
        mWriter.ftl_release_empty();
    } else if (ftl_space_due(demand)) {
        dirty_recycle();
    } else if (mBlocks.mayHaveDisturbedBlock) {
        mLeveller.refreshDisturbedBlock();
    } else {
        return levelOrRecycle();
    }
    return true;
}

void Collector::countStep() {
    if (mSteps++ == 0) {
        mWriter.movedSectors = 0;
        // With a map of 3 blocks the limit starts at 6 and falls by one at steps 4, 8 and 12,
        // where it reaches 3 and stays.
        mMostMapBlocks = 2 * mLayout.mapBlocks;
        mLevelledUrgently = false;
    }
    DriverStatistics& statistics = mBlocks.statistics();
    statistics.mostCollectionSteps = std::max(statistics.mostCollectionSteps, mSteps);
    // Step 41 fails with kNoSpace, which ends a run that only moves sectors around without gaining
    // a block.
    require(mSteps <= kMostSteps, kNoSpace);
    if (mSteps > kStepsWithReserve) {
        mBlocks.reserve = 0;
    }
    if (mSteps % kStepsPerMapBlock == 0 && mMostMapBlocks > mLayout.mapBlocks) {
        --mMostMapBlocks;
    }
}

// Little-worn spare blocks catch up by being used; resting data must be moved only when there are too few of them.
bool Collector::levelOrRecycle() {
    const Census census = mBlocks.census();
    const std::uint32_t littleWorn = census.littleWornSpares;
    // The flag is set only if the distance is urgent, and then allows this once in a run;
    // otherwise the same test would hold again at the next step and the loop might not get to
    // anything else.
    if (census.highestDeltaInUse >= WearLeveller::kUrgentDelta && !std::exchange(mLevelledUrgently, true)) {
        mLeveller.ftl_level_least_worn();
        return true;
    }

    bool level = census.highestDeltaInUse >= WearLeveller::kLevelFromDelta && littleWorn == 0;
    if (census.highestDeltaInUse >= WearLeveller::kPressingDelta && littleWorn < kComfortableSpares) {
        // Needs a spare block that is not little worn, and at least three in all. With 3
        // little-worn spares out of 4 it levels; with 1 out of 2 it does not.
        level = level || census.spareBlocks > std::max<std::uint32_t>(littleWorn, 2);
    }
    // Wear can wait for the next run; a write must not fail for its sake.
    if (level && mSteps <= kStepsWithReserve / 2) {
        mLeveller.ftl_static_level(mSteps);
    } else if (census.spareBlocks < kComfortableSpares && mSteps <= kStepsWithReserve) {
        dirty_recycle();
    } else {
        return false;
    }
    return true;
}

// Beyond the demand there must be room to empty one more block, with a map page for each of its sectors.
bool Collector::ftl_space_due(Demand demand) {
    const Census& census = mBlocks.census();
    const std::uint32_t mapBlocks = mapBlocksFor(census.pendingMapWrites + mLayout.payloadSectors + demand.mapPages);
    const std::uint32_t dataBlocks =
        mLayout.blocksFor(demand.dataSectors + mLayout.payloadSectors, mBlocks.freeSectors(Use::Data));
    // With a reserve of 1, one map block and two data blocks needed, 3 spares are too few and 4
    // are enough.
    return census.spareBlocks < mBlocks.reserve + mapBlocks + dataBlocks;
}

// The new map blocks for that many pages and for those that are changed already.
std::uint32_t Collector::mapBlocksFor(std::uint32_t pages) const {
    return mLayout.blocksFor(pages + mMap.changedPages(), mBlocks.freeSectors(Use::Map));
}

// Expects a caller that restores the reserve afterwards. Each call does one thing: release the
// empty blocks, recycle a map block, or empty a data block.
void Collector::dirty_recycle() {
    if (mBlocks.census().hasEmptyDataBlock) {
        mWriter.ftl_release_empty();
        return;
    }
    if (isMapRecyclingDue()) {
        ftl_recycle_map_block();
        return;
    }
    std::optional<BlockIndex> victim = ftl_pick_victim();
    if (!victim) {
        // No victim fits above the reserve, so the reserve is used: the block emptied this way
        // gives it back.
        mBlocks.reserve = 0;
        victim = ftl_pick_victim();
    }
    require(victim.has_value(), kInconsistent);
    // Merging is tried in the first four steps only; after that, or when it declines, the victim
    // alone is moved.
    if (mSteps > kMergingSteps || !mergePartlyFilled(*victim)) {
        mWriter.ftl_relocate_block(*victim);
    }
    mWriter.ftl_release_empty();
}

bool Collector::isMapRecyclingDue() {
    const std::uint32_t mapBlocks = mBlocks.census().mapBlocks;
    const auto& position = mBlocks.position(Use::Map);
    // The map is compact when it fills its blocks without waste, so moving it would gain nothing.
    // With 100 map pages, 62 payload sectors and 2 header sectors, the open block then stands at
    // 100 % 62 + 2 = 40.
    const bool mapIsCompact = mapBlocks == mLayout.mapBlocks && position &&
                              position->index == mLayout.mapPages % mLayout.payloadSectors + mLayout.headerSectors;
    return mapBlocks > mMostMapBlocks ||
           (mWriter.movedSectors >= kMovedBlocksPerMapRecycling * mLayout.payloadSectors && !mapIsCompact);
}

void Collector::ftl_recycle_map_block() {
    const auto victim = mBlocks.best([this](BlockIndex block, const BlockStatus& status) {
        const bool candidate = status.use == Use::Map && status.valid != 0;
        // The 1 keeps an unworn-distance block without waste a candidate, as best() ignores a
        // score of 0. One wasted sector at distance 0 scores 257 and beats no waste at distance
        // 255 with 256.
        return candidate ? status.wearDelta + kWearRange * mBlocks.wastedSectors(block) + 1 : 0;
    });
    require(victim.has_value(), kNoSpace);
    // Starts the count of moved sectors again, so that the next map recycling waits for more data
    // to move.
    mWriter.movedSectors = 0;
    mMap.ftl_move_map_block(*victim);
}

// Nothing when moving the best block's sectors would need the reserve.
std::optional<BlockIndex> Collector::ftl_pick_victim() {
    const auto victim = mBlocks.best([this](BlockIndex block, const BlockStatus& status) -> std::uint32_t {
        if (status.use != Use::Data || status.valid == 0) {
            return 0;
        }
        const std::uint32_t resting = mWriter.isBeingOverwritten(block) ? 0 : kWearRange;
        // Waste counts first, then whether the block is at rest, then wear. One wasted sector in a
        // block being overwritten at distance 0 scores 513; a resting block without waste at
        // distance 255 scores 512. Blocks being overwritten are put off because their sectors are
        // likely to become invalid without a move.
        return status.wearDelta + 2 * kWearRange * mBlocks.wastedSectors(block) + resting + 1;
    });
    if (!victim) {
        return std::nullopt;
    }
    const std::uint32_t sectors = mBlocks[*victim].valid;
    // If the victim is the open block itself, its free sectors are no place to move its data to.
    const std::uint32_t free = mBlocks.isOpen(*victim) ? 0 : mBlocks.freeSectors(Use::Data);
    // Each moved sector may change a different map page, but no more pages can change than the map
    // has.
    const std::uint32_t needed = mapBlocksFor(std::min(sectors, mLayout.mapPages)) + mLayout.blocksFor(sectors, free);
    return mBlocks.census().spareBlocks >= mBlocks.reserve + needed ? victim : std::nullopt;
}

// Packs the victim and other partly filled blocks into a block of their own. False when they would not fill it.
bool Collector::mergePartlyFilled(BlockIndex victim) {
    const Census& census = mBlocks.census();
    // Beyond the reserve and the map's blocks one more spare is needed, for the block that is
    // being filled.
    if (census.spareBlocks <= mBlocks.reserve + mapBlocksFor(census.pendingMapWrites + mLayout.payloadSectors)) {
        return false;
    }
    // A copy, since gathering opens a block of its own and the position changes. The block that
    // was open before stays excluded even then.
    const auto before = mBlocks.position(Use::Data);
    const auto isCandidate = [&](BlockIndex block, const BlockStatus& status) {
        // A block with only valid sectors would be copied without gaining any space.
        return status.use == Use::Data && status.valid != 0 && status.valid != mLayout.payloadSectors &&
               !mBlocks.isOpen(block) && !(before && before->block == block);
    };
    std::uint32_t sectors = mBlocks[victim].valid;
    for (BlockIndex block = 0; block < mBlocks.size(); ++block) {
        const bool counts = block != victim && isCandidate(block, mBlocks[block]) && !mWriter.isBeingOverwritten(block);
        sectors += counts ? mBlocks[block].valid : 0;
    }
    // With 62 payload sectors, a victim of 20 and others of 30 and 10 make 60, which is too few;
    // 30 and 15 make 65 and are enough.
    if (sectors < mLayout.payloadSectors) {
        return false;
    }

    mWriter.gather([&]() -> std::optional<BlockIndex> {
        // The victim is emptied first, so the step gains at least that block. After it the source
        // is chosen anew at each call, most waste first, and nothing is returned when no candidate
        // is left.
        if (mBlocks[victim].valid != 0) {
            return victim;
        }
        return mBlocks.best([&](BlockIndex block, const BlockStatus& status) {
            return isCandidate(block, status) ? status.wearDelta + kWearRange * mBlocks.wastedSectors(block) + 1 : 0;
        });
    });
    return true;
}

}  // namespace fs::ftl
