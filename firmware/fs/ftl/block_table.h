// What is known in memory about every erase block, so that no decision of the collector needs the flash.
#pragma once

#include <array>
#include <optional>
#include <vector>

#include "fs/ftl/region.h"
#include "fs/volume/sector_device.h"

namespace fs::ftl {

enum class Use : std::uint8_t { Data, Map, NeedsErase, Erased };

struct BlockStatus {
    static constexpr std::uint32_t kHighestWearDelta = 255;

    Use use = Use::NeedsErase;
    bool cold = false;            // chosen to be moved by wear levelling
    std::uint32_t valid = 0;      // sectors that the map points to, or live map pages
    std::uint32_t reads = 0;      // since the mount or the last erase
    std::uint32_t wearDelta = 0;  // erases fewer than the most worn block has had

    [[nodiscard]] bool isSpare() const { return use == Use::NeedsErase || use == Use::Erased; }
};

// Where the next sector of a data or map block goes.
struct WritePosition {
    BlockIndex block;
    std::uint32_t index;
};

// Sums over the table.
struct Census {
    std::uint32_t spareBlocks = 0;
    std::uint32_t littleWornSpares = 0;
    std::array<BlockIndex, 4> bestSpares{};  // the least worn first
    std::uint32_t mapBlocks = 0;
    std::uint32_t pendingMapWrites = 0;  // about what it costs to empty a map block
    std::uint32_t highestDeltaInUse = 0;
    bool hasEmptyDataBlock = false;
};

// Which of the best spare blocks to take: what is rewritten soonest goes to the least worn.
enum class SpareRank { ForMap = 0, ForWrites = 1, ForRestingData = 3 };

class BlockTable {
public:
    explicit BlockTable(Region& region);

    [[nodiscard]] std::uint32_t size() const { return static_cast<std::uint32_t>(mBlocks.size()); }
    [[nodiscard]] const BlockStatus& operator[](BlockIndex block) const { return mBlocks[block]; }
    [[nodiscard]] BlockStatus& change(BlockIndex block);
    [[nodiscard]] const Census& census();

    // The block with the highest score above 0; on a tie the first.
    template <typename Score>
    [[nodiscard]] std::optional<BlockIndex> best(Score score) const {
        std::optional<BlockIndex> found;
        std::uint32_t highest = 0;
        for (BlockIndex block = 0; block < size(); ++block) {
            if (const std::uint32_t points = score(block, mBlocks[block]); points > highest) {
                found = block;
                highest = points;
            }
        }
        return found;
    }

    // The write positions of Use::Data and Use::Map; nothing while no block is open.
    [[nodiscard]] const std::optional<WritePosition>& position(Use use) const;
    void setPosition(Use use, std::optional<WritePosition> position);
    [[nodiscard]] bool isOpen(BlockIndex block) const;
    [[nodiscard]] std::uint32_t freeSectors(Use use) const;

    // The sectors of a block in use that hold nothing of value and cannot be written either.
    [[nodiscard]] std::uint32_t wastedSectors(BlockIndex block) const;

    // Takes the next sector of the open block, and counts it as valid.
    [[nodiscard]] PhysicalSector append(Use use);

    // One sector of the block is no longer valid.
    void release(BlockIndex block);

    // Fails with kInconsistent when only the reserve is left.
    [[nodiscard]] BlockIndex spare(SpareRank rank);

    // Erases the block if it needs it. A data or map block becomes the open one.
    void prepareFree(BlockIndex block);
    void prepareData(BlockIndex block);
    void prepareMap(BlockIndex block, std::uint32_t state);

    // Makes a block spare, and counts the erase that it is going to need.
    void ftl_retire_block(BlockIndex block);

    void setWear(BlockIndex block, std::uint32_t wear);
    void setHighestWear(std::uint32_t wear) { mStatistics.highestWearCount = wear; }

    // Reading a block very often disturbs its cells.
    void countRead(BlockIndex block);
    [[nodiscard]] static bool isDisturbed(const BlockStatus& status);

    [[nodiscard]] std::uint8_t ftl_used_percent() const;
    [[nodiscard]] DriverStatistics& statistics() { return mStatistics; }

    std::uint32_t reserve = 1;  // spare blocks that are taken in an emergency only
    bool mayHaveDisturbedBlock = false;

private:
    Census ftl_recount();
    void eraseIfNeeded(BlockIndex block);
    void beginUse(BlockIndex block, Use use);

    Region& mRegion;
    const Layout& mLayout;
    std::vector<BlockStatus> mBlocks;
    std::optional<WritePosition> mDataPosition;
    std::optional<WritePosition> mMapPosition;
    std::optional<Census> mCensus;
    DriverStatistics mStatistics;
};

}  // namespace fs::ftl
