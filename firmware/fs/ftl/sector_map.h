// Where each logical sector lies. The map is kept on the flash in pages, of which a few are cached; a change survives
// a power loss once its page has been written back.
#pragma once

#include <vector>

#include "fs/ftl/block_table.h"
#include "fs/volume/unit_cache.h"

namespace fs::ftl {

class SectorMap {
public:
    static constexpr std::uint32_t kCachedPages = 5;

    // Logical sectors that lie one after another on the flash, or that are all unmapped.
    struct Run {
        PhysicalSector first;
        std::uint32_t count;
    };

    SectorMap(Region& region, BlockTable& blocks);

    // Any of these may write a changed page back to make room in the cache.
    [[nodiscard]] PhysicalSector locate(std::uint32_t logical) { return runAt(logical, 1).first; }
    [[nodiscard]] Run runAt(std::uint32_t logical, std::uint32_t most);
    void assign(std::uint32_t logical, PhysicalSector physical);

    void writeBack() { mCache.writeBack(); }
    [[nodiscard]] std::uint32_t changedPages() const { return mCache.changedCount(); }

    // Writes the live pages of a map block elsewhere, which retires it.
    void ftl_move_map_block(BlockIndex block);

    // For the mount: what its scan found.
    void setNewest(std::uint32_t sequence, std::uint32_t generation);
    void setLocation(std::uint32_t page, PhysicalSector sector) { mLocations[page] = sector; }

    // For the mount: replaces the newest map block by a copy that can be appended to.
    void reopen(BlockIndex newest, BlockIndex spare);

    // Opens a map block whose only page tells a mount to finish the format.
    void writeFormatMarker(BlockIndex spare);

    // Unmaps every sector, in memory only.
    void clear();

private:
    void readPage(std::uint32_t page, cc::ByteSpan contents);
    void ftl_write_map_page(std::uint32_t page, cc::ByteView contents);
    PhysicalSector appendPage(std::uint32_t page, cc::ByteView contents);

    Region& mRegion;
    const Layout& mLayout;
    BlockTable& mBlocks;
    std::vector<PhysicalSector> mLocations;
    UnitCache mCache;
    std::uint32_t mSequence = 1;
    std::uint32_t mGeneration = 0;
};

// Entry `index` of a map page.
[[nodiscard]] inline PhysicalSector mapEntry(cc::ByteView page, std::uint32_t index) {
    return cc::loadLe<std::uint16_t>(page.subspan(index * sizeof(std::uint16_t)));
}

}  // namespace fs::ftl
