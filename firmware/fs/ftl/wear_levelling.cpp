#include "fs/ftl/wear_levelling.h"

#include <algorithm>
#include <utility>

#include "fs/port/failure.h"

namespace fs::ftl {
namespace {

constexpr std::uint32_t kMarkFromDelta = 64;
constexpr std::uint32_t kColdRange = 32;  // below the least worn data block

}  // namespace

WearLeveller::WearLeveller(const Layout& layout, BlockTable& blocks, SectorMap& map, SectorWriter& writer)
    : mLayout(layout), mBlocks(blocks), mMap(map), mWriter(writer) {}

void WearLeveller::ftl_static_level(std::uint32_t step) {
    const std::uint32_t lowestDelta = firstColdBlock() ? 0 : markColdBlocks(step);
    if (std::optional<BlockIndex> cold = firstColdBlock()) {
        mWriter.gather([&] { return std::exchange(cold, std::nullopt); });
    } else if (!gatherPartlyFilled(lowestDelta)) {
        ftl_level_least_worn();
        return;
    }
    mWriter.ftl_release_empty();
}

void WearLeveller::ftl_level_least_worn() {
    const auto block =
        mBlocks.best([](BlockIndex, const BlockStatus& status) { return status.isSpare() ? 0 : status.wearDelta + 1; });
    require(block.has_value(), kInconsistent);
    vacate(*block);
}

void WearLeveller::refreshDisturbedBlock() {
    const auto block = mBlocks.best([](BlockIndex, const BlockStatus& status) {
        return BlockTable::isDisturbed(status) ? status.wearDelta + 1 : 0;
    });
    mBlocks.mayHaveDisturbedBlock = block.has_value();
    if (block) {
        vacate(*block);
    }
}

// Marks the full data blocks that are nearly as little worn as the least worn. Returns the delta that it asked for.
std::uint32_t WearLeveller::markColdBlocks(std::uint32_t step) {
    std::uint32_t highest = 0;
    for (BlockIndex block = 0; block < mBlocks.size(); ++block) {
        highest = mBlocks[block].use == Use::Data ? std::max(highest, mBlocks[block].wearDelta) : highest;
    }
    if (highest + step < kMarkFromDelta) {
        return kLevelFromDelta;
    }
    const std::uint32_t lowestDelta = highest - std::min(highest, step + kColdRange);
    for (BlockIndex block = 0; block < mBlocks.size(); ++block) {
        const BlockStatus& status = mBlocks[block];
        if (status.use == Use::Data && status.valid == mLayout.payloadSectors && status.wearDelta >= lowestDelta) {
            mBlocks.change(block).cold = true;
        }
    }
    return lowestDelta;
}

std::optional<BlockIndex> WearLeveller::firstColdBlock() const {
    return mBlocks.best([](BlockIndex, const BlockStatus& status) { return status.cold ? 1U : 0U; });
}

// False when the little-worn blocks that are partly filled would not fill a new one.
bool WearLeveller::gatherPartlyFilled(std::uint32_t lowestDelta) {
    const auto isPartlyFilled = [this](const BlockStatus& status) {
        return status.use == Use::Data && status.valid != 0 && status.valid != mLayout.payloadSectors;
    };
    std::uint32_t sectors = 0;
    for (BlockIndex block = 0; block < mBlocks.size(); ++block) {
        const BlockStatus& status = mBlocks[block];
        sectors += isPartlyFilled(status) && status.wearDelta >= lowestDelta ? status.valid : 0;
    }
    if (sectors < mLayout.payloadSectors) {
        return false;
    }
    mWriter.gather([&] {
        return mBlocks.best([&](BlockIndex block, const BlockStatus& status) {
            return isPartlyFilled(status) && !mBlocks.isOpen(block) ? status.wearDelta + 1 : 0;
        });
    });
    return true;
}

void WearLeveller::vacate(BlockIndex block) {
    if (mBlocks[block].use == Use::Map) {
        mWriter.movedSectors = 0;
        mMap.ftl_move_map_block(block);
    } else {
        mWriter.ftl_relocate_block(block);
        mWriter.ftl_release_empty();
    }
}

}  // namespace fs::ftl
