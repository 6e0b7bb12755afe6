// Hands out blocks from the front of the free chain and takes them back at its end. A block that was freed since the
// last commit still holds committed data, so it is not handed out before the next one.
#pragma once

#include <vector>

#include "fs/flash_volume/block_table.h"

namespace fs::fvol {

class FreeChain {
public:
    FreeChain(Medium& medium, BlockTable& table);

    void start(const FreeChainEnds& ends) { mEnds = ends; }

    [[nodiscard]] const FreeChainEnds& ends() const { return mEnds; }
    [[nodiscard]] std::uint32_t count() const { return mEnds.count; }
    [[nodiscard]] std::uint32_t reusable() const { return mEnds.count - mFreedCount; }

    // Makes a block the successor of `previous` (or of nothing, for kNone) and the end of its chain.
    // The last block is never taken: other firmware may take a volume without free blocks for an unformatted one.
    [[nodiscard]] Block take(Block previous);

    // The caller has unlinked the block from its chain, or is about to.
    void release(Block block);

    // The step of a commit at which the freed blocks are no longer needed.
    void discardFreed();

private:
    Medium& mMedium;
    BlockTable& mTable;
    FreeChainEnds mEnds;
    std::vector<bool> mFreed;
    std::uint32_t mFreedCount = 0;
};

}  // namespace fs::fvol
