#include "fs/ftl/recovery.h"

#include <algorithm>

#include "fs/ftl/wear_counts.h"
#include "fs/port/failure.h"

namespace fs::ftl {
namespace {

// With no more spare blocks than this, the unwritten ends of the blocks that were open are worth winning back.
constexpr std::uint32_t kFewSpares = 3;

// The marker goes last of the map blocks: while it exists, none of the others is believed.
void finishFormat(BlockTable& blocks, SectorMap& map, BlockIndex marker) {
    blocks.setPosition(Use::Data, std::nullopt);
    blocks.setPosition(Use::Map, std::nullopt);
    for (BlockIndex block = 0; block < blocks.size(); ++block) {
        if (blocks[block].use == Use::Map && block != marker) {
            blocks.ftl_retire_block(block);
        }
        if (blocks[block].use == Use::NeedsErase) {
            blocks.prepareFree(block);
        }
    }
    blocks.ftl_retire_block(marker);
    blocks.prepareFree(marker);
    for (BlockIndex block = 0; block < blocks.size(); ++block) {
        if (blocks[block].use == Use::Data) {
            blocks.ftl_retire_block(block);
        }
    }
    map.clear();
}

class Recovery {
public:
    Recovery(Region& region, BlockTable& blocks, SectorMap& map)
        : mRegion(region),
          mLayout(region.layout()),
          mBlocks(blocks),
          mMap(map),
          mHeaders(mLayout.blockCount),
          mLastUsedIndex(mLayout.blockCount) {}

    void run() {
        classifyBlocks();
        if (mFormatMarker) {
            finishFormat(mBlocks, mMap, *mFormatMarker);
        }
        if (mFormatMarker || !mNewest) {
            startEmpty();
            return;
        }
        mMap.setNewest(mNewest->sequence, mNewest->generation);
        if (mTransfer) {
            adoptTransferSource();
        }
        countValidSectors(readMap());
        retireUnusedBlocks();
        repairOpenBlocks();
    }

private:
    struct MapBlock {
        BlockIndex block;
        std::uint32_t sequence;
        std::uint32_t generation;
    };

    // `copy` holds the sectors of `source` while that is erased and written again.
    struct Transfer {
        BlockIndex copy;
        BlockIndex source;
    };

    // For each physical sector, the logical one that the map says it holds.
    using Owners = std::vector<std::uint16_t>;

    void classifyBlocks() {
        std::vector<std::optional<std::uint32_t>> storedWear(mLayout.blockCount);
        for (BlockIndex block = 0; block < mLayout.blockCount; ++block) {
            const BlockHeader& header = mHeaders[block] = mRegion.readHeader(block);
            if (header.isOurs) {
                const Use use = classify(block, header);
                mBlocks.change(block).use = use;
                storedWear[block] = header.state != BlockHeader::kTransfer ? std::optional(header.wear) : std::nullopt;
            }
        }
        const std::vector<std::uint32_t> wear = normaliseWear(std::move(storedWear));
        mBlocks.setHighestWear(std::ranges::max(wear));
        for (BlockIndex block = 0; block < mLayout.blockCount; ++block) {
            mBlocks.setWear(block, wear[block]);
        }
    }

    Use classify(BlockIndex block, const BlockHeader& header) {
        if (header.kind != BlockKind::InUse) {
            const bool free = header.kind == BlockKind::Free && header.state == BlockHeader::kNoState;
            return free ? Use::Erased : Use::NeedsErase;
        }
        switch (header.state) {
            case BlockHeader::kNoState: return Use::Data;
            case BlockHeader::kTransfer: mTransfer = {block, header.wear}; return Use::Data;
            case BlockHeader::kFormatMarker: mFormatMarker = block; return Use::Map;
            default: return classifyMapBlock(block, header.state);
        }
    }

    // Two blocks share a sequence number when the power failed while a mount copied one of them. The original counts.
    Use classifyMapBlock(BlockIndex block, std::uint32_t sequence) {
        if (mNewest && sequence < mNewest->sequence) {
            return Use::Map;
        }
        const MapTag first = MapTag::decode(mRegion.readTag(mLayout.sectorAt(block, mLayout.headerSectors)));
        const bool hasPages = first.page < mLayout.mapPages;
        if (mNewest && sequence == mNewest->sequence) {
            if (!hasPages || first.generation == (mNewest->generation + 1) % MapTag::kGenerations) {
                makeObsolete(block);
                return Use::NeedsErase;
            }
            require(first.generation != mNewest->generation, kInconsistent);
            makeObsolete(mNewest->block);
        }
        if (!hasPages) {
            return Use::NeedsErase;
        }
        mNewest = {block, sequence, first.generation};
        return Use::Map;
    }

    void makeObsolete(BlockIndex block) {
        mRegion.writeKind(block, BlockKind::Obsolete);
        mBlocks.change(block).use = Use::NeedsErase;
    }

    void startEmpty() {
        mBlocks.setHighestWear(1);
        for (BlockIndex block = 0; block < mLayout.blockCount; ++block) {
            mBlocks.change(block) = {};
        }
    }

    // The source may be half erased, but the map still points into it.
    void adoptTransferSource() {
        const BlockIndex source = mTransfer->source;
        require(source < mLayout.blockCount && source != mTransfer->copy, kInconsistent);
        require(mBlocks[source].use != Use::Map, kInconsistent);
        mBlocks.change(source).use = Use::Data;
    }

    // The last copy of a page in the block with the highest sequence number counts.
    std::vector<PhysicalSector> locatePages() {
        std::vector<PhysicalSector> locations(mLayout.mapPages, kUnmapped);
        std::vector<std::uint32_t> sequences(mLayout.mapPages);
        for (BlockIndex block = 0; block < mLayout.blockCount; ++block) {
            if (mBlocks[block].use != Use::Map) {
                continue;
            }
            const std::vector<std::uint32_t> tags = mRegion.readTags(block);
            for (std::uint32_t index = mLayout.headerSectors; index < tags.size(); ++index) {
                const std::uint32_t page = MapTag::decode(tags[index]).page;
                if (page >= mLayout.mapPages) {
                    break;
                }
                if (sequences[page] <= mHeaders[block].state) {
                    sequences[page] = mHeaders[block].state;
                    locations[page] = mLayout.sectorAt(block, index);
                }
            }
        }
        return locations;
    }

    Owners readMap() {
        Owners owners(mLayout.sectorAt(mLayout.blockCount, 0), kUnmapped);
        const std::vector<PhysicalSector> locations = locatePages();
        for (std::uint32_t page = 0; page < locations.size(); ++page) {
            if (locations[page] == kUnmapped) {
                continue;
            }
            mMap.setLocation(page, locations[page]);
            ++mBlocks.change(mLayout.blockOf(locations[page])).valid;
            const cc::ByteView entries = mRegion.readForCopy(locations[page]);
            for (std::uint32_t index = 0; index < kEntriesPerMapPage; ++index) {
                claim(owners, mapEntry(entries, index), page * kEntriesPerMapPage + index);
            }
        }
        return owners;
    }

    void claim(Owners& owners, PhysicalSector sector, std::uint32_t logical) {
        if (sector == kUnmapped) {
            return;
        }
        const BlockIndex block = mLayout.blockOf(sector);
        require(sector < owners.size() && owners[sector] == kUnmapped && logical < mLayout.logicalSectors,
                kInconsistent);
        require(mLayout.indexOf(sector) >= mLayout.headerSectors && mBlocks[block].use == Use::Data, kInconsistent);
        require(!mTransfer || block != mTransfer->copy, kInconsistent);
        owners[sector] = static_cast<std::uint16_t>(logical);
        mLastUsedIndex[block] = std::max(mLastUsedIndex[block], mLayout.indexOf(sector));
    }

    // Block by block, because one read of all its tags is far quicker than one for each.
    void countValidSectors(const Owners& owners) {
        for (BlockIndex block = 0; block < mLayout.blockCount; ++block) {
            if (mLastUsedIndex[block] == 0) {
                continue;
            }
            const auto tags = mRegion.readTags(mTransfer && block == mTransfer->source ? mTransfer->copy : block);
            BlockStatus& status = mBlocks.change(block);
            for (std::uint32_t index = mLayout.headerSectors; index < tags.size(); ++index) {
                if (const std::uint32_t logical = owners[mLayout.sectorAt(block, index)]; logical != kUnmapped) {
                    require(tags[index] == logical, kInconsistent);
                    ++status.valid;
                }
            }
        }
    }

    void retireUnusedBlocks() {
        for (BlockIndex block = 0; block < mLayout.blockCount; ++block) {
            const bool inTransfer = mTransfer && (block == mTransfer->copy || block == mTransfer->source);
            if (mBlocks[block].use != Use::Erased && mBlocks[block].valid == 0 && !inTransfer) {
                mBlocks.ftl_retire_block(block);
            }
        }
    }

    // The sector after the last used one may be half programmed, so such a block is copied before it is continued.
    void repairOpenBlocks() {
        // However many blocks are spare: the copy may be the only one left, and it may have been the last spare block.
        if (mTransfer) {
            finishTransfer(*mTransfer);
        }
        const std::uint32_t spares = mBlocks.census().spareBlocks;
        require(spares != 0, kInconsistent);
        if (spares > kFewSpares) {
            return;
        }
        if (const std::optional<BlockIndex> source = mTransfer ? std::nullopt : emptiestDataBlock()) {
            finishTransfer(beginTransfer(*source));
        }
        if (mBlocks[mNewest->block].valid < mLayout.payloadSectors) {
            mMap.reopen(mNewest->block, mBlocks.census().bestSpares.front());
        }
    }

    [[nodiscard]] std::optional<BlockIndex> emptiestDataBlock() const {
        return mBlocks.best([this](BlockIndex block, const BlockStatus& status) {
            return status.use == Use::Data ? mLayout.blockSectors - 1 - mLastUsedIndex[block] : 0;
        });
    }

    Transfer beginTransfer(BlockIndex source) {
        const BlockIndex copy = mBlocks.census().bestSpares.front();
        mRegion.erase(copy, source);
        mRegion.writeState(copy, BlockHeader::kTransfer);
        mRegion.sign(copy, BlockKind::Free);
        copyUsedSectors(source, copy, mLastUsedIndex[source]);
        mRegion.writeKind(copy, BlockKind::InUse);
        return {copy, source};
    }

    void finishTransfer(const Transfer& transfer) {
        const std::uint32_t valid = mBlocks[transfer.source].valid;
        const std::uint32_t next = std::max(mLastUsedIndex[transfer.source] + 1, mLayout.headerSectors);
        mBlocks.ftl_retire_block(transfer.source);
        mBlocks.prepareData(transfer.source);
        copyUsedSectors(transfer.copy, transfer.source, next - 1);
        mBlocks.change(transfer.source).valid = valid;
        mBlocks.setPosition(Use::Data, next < mLayout.blockSectors ? std::optional(WritePosition{transfer.source, next})
                                                                   : std::nullopt);

        mRegion.writeKind(transfer.copy, BlockKind::Obsolete);
        mBlocks.ftl_retire_block(transfer.copy);
    }

    void copyUsedSectors(BlockIndex from, BlockIndex to, std::uint32_t lastIndex) {
        const std::vector<std::uint32_t> tags = mRegion.readTags(from);
        for (std::uint32_t index = mLayout.headerSectors; index <= lastIndex; ++index) {
            mRegion.write(mLayout.sectorAt(to, index), mRegion.readForCopy(mLayout.sectorAt(from, index)));
            mRegion.writeTag(mLayout.sectorAt(to, index), tags[index]);
        }
    }

    Region& mRegion;
    const Layout& mLayout;
    BlockTable& mBlocks;
    SectorMap& mMap;
    std::vector<BlockHeader> mHeaders;
    std::vector<std::uint32_t> mLastUsedIndex;  // 0 for a block that the map does not point into
    std::optional<MapBlock> mNewest;
    std::optional<Transfer> mTransfer;
    std::optional<BlockIndex> mFormatMarker;
};

}  // namespace

void recover(Region& region, BlockTable& blocks, SectorMap& map) {
    Recovery(region, blocks, map).run();
}

void ftl_format(BlockTable& blocks, SectorMap& map) {
    const BlockIndex marker = blocks.spare(SpareRank::ForMap);
    map.writeFormatMarker(marker);
    finishFormat(blocks, map, marker);
}

}  // namespace fs::ftl
