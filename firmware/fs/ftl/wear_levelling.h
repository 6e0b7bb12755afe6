// Moves data that never changes off the blocks that have been erased least, so that those take their share of the
// wear. It keeps every block within 255 erases of the most worn one.
#pragma once

#include "fs/ftl/sector_writer.h"

namespace fs::ftl {

class WearLeveller {
public:
    // Differences in wear at which levelling begins, goes before collection, and goes before everything.
    static constexpr std::uint32_t kLevelFromDelta = 215;
    static constexpr std::uint32_t kPressingDelta = 235;
    static constexpr std::uint32_t kUrgentDelta = 250;

    WearLeveller(const Layout& layout, BlockTable& blocks, SectorMap& map, SectorWriter& writer);

    // Moves about one block of resting data. The later the step of a collection run, the less choosy it is.
    void ftl_static_level(std::uint32_t step);

    void ftl_level_least_worn();

    // Moves one of the blocks that have been read too often, if there is one.
    void refreshDisturbedBlock();

private:
    std::uint32_t markColdBlocks(std::uint32_t step);
    [[nodiscard]] std::optional<BlockIndex> firstColdBlock() const;
    bool gatherPartlyFilled(std::uint32_t lowestDelta);
    void vacate(BlockIndex block);

    const Layout& mLayout;
    BlockTable& mBlocks;
    SectorMap& mMap;
    SectorWriter& mWriter;
};

}  // namespace fs::ftl
