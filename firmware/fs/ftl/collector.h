// Keeps enough blocks spare for the next write, by emptying the blocks that hold the least.
#pragma once

#include "fs/ftl/sector_writer.h"
#include "fs/ftl/wear_levelling.h"

namespace fs::ftl {

// What is about to be written.
struct Demand {
    std::uint32_t dataSectors = 0;
    std::uint32_t mapPages = 0;
};

class Collector {
public:
    Collector(const Layout& layout, BlockTable& blocks, SectorMap& map, SectorWriter& writer);

    // Works until the demand can be met and the wear is level. Fails with kNoSpace when that takes too long.
    void ftl_collect(Demand demand);

    // Whether ftl_collect() is likely to have work; it costs next to nothing.
    [[nodiscard]] bool isDue(Demand demand);

    // One piece of the work that would otherwise be done on demand. False when there is none.
    bool workAhead();

private:
    bool ftl_collect_step(Demand demand);
    void countStep();
    bool levelOrRecycle();
    [[nodiscard]] bool ftl_space_due(Demand demand);
    [[nodiscard]] std::uint32_t mapBlocksFor(std::uint32_t pages) const;

    void dirty_recycle();
    [[nodiscard]] bool isMapRecyclingDue();
    void ftl_recycle_map_block();
    [[nodiscard]] std::optional<BlockIndex> ftl_pick_victim();
    bool mergePartlyFilled(BlockIndex victim);

    const Layout& mLayout;
    BlockTable& mBlocks;
    SectorMap& mMap;
    SectorWriter& mWriter;
    WearLeveller mLeveller;

    // Of the run that is under way.
    std::uint32_t mSteps = 0;
    std::uint32_t mMostMapBlocks = 0;
    bool mLevelledUrgently = false;
};

}  // namespace fs::ftl
