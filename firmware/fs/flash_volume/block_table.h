// The successor of every block. Changes go to the working copy; a commit carries them to the committed one.
#pragma once

#include <vector>

#include "fs/flash_volume/medium.h"
#include "fs/volume/unit_cache.h"

namespace fs::fvol {

class BlockTable {
public:
    explicit BlockTable(Medium& medium);

    // A block or kEndOfChain. Fails with kInconsistent for anything else, and for a block that does not exist.
    [[nodiscard]] Block next(Block block);
    void setNext(Block block, Block next);

    // Most ends are continued at once, so the latest one is only remembered.
    [[nodiscard]] bool hasPendingEnd() const { return mPendingEnd != kNone; }

    // Writes both copies with all blocks in one chain.
    void format();

    // Makes the copies equal after a power loss; the state of the control sector says which one is right.
    void recover(std::uint32_t chunkSectors);

    // The two halves of a commit. The first returns whether the copies differ now.
    [[nodiscard]] bool writeWorkingCopy();
    void updateCommittedCopy();

private:
    void write(Block block, std::uint32_t stored);
    void writePendingEnd();
    void writeDiffering(std::uint32_t firstSector, cc::ByteView wanted, cc::ByteSpan scratch);

    Medium& mMedium;
    const Geometry& mGeometry;
    UnitCache mCache;
    std::vector<bool> mChangedSectors;
    Block mPendingEnd = kNone;
};

}  // namespace fs::fvol
