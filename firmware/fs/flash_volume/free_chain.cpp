#include "fs/flash_volume/free_chain.h"

#include "fs/port/failure.h"

namespace fs::fvol {

FreeChain::FreeChain(Medium& medium, BlockTable& table)
    : mMedium(medium), mTable(table), mFreed(medium.geometry().blockCount) {}

Block FreeChain::take(Block previous) {
    require(count() > 1 && reusable() > 0, kNoSpace);
    // Blocks freed since the commit join the chain at its end, so the first one is reusable.
    const Block block = mEnds.first;
    mEnds.first = mTable.next(block);
    require(mEnds.first != kEndOfChain && !mFreed[block], kInconsistent);
    --mEnds.count;
    if (previous != kNone) {
        mTable.setNext(previous, block);
    }
    mTable.setNext(block, kEndOfChain);
    return block;
}

// A block that the medium has in two places would be freed twice and close the chain into a loop; the mount's
// removal of removed entries frees blocks before the check has seen every chain.
void FreeChain::release(Block block) {
    require(block < mMedium.geometry().blockCount && !mFreed[block], kInconsistent);
    if (count() == 0) {
        mEnds.first = block;
    } else {
        mTable.setNext(mEnds.last, block);
    }
    mTable.setNext(block, kEndOfChain);
    mEnds.last = block;
    ++mEnds.count;
    mFreed[block] = true;
    ++mFreedCount;
}

void FreeChain::discardFreed() {
    for (Block block = 0; mFreedCount != 0; ++block) {
        const Block first = block;
        while (block < mFreed.size() && mFreed[block]) {
            mFreed[block++] = false;
        }
        if (block != first) {
            mMedium.discard(first, block - first);
            mFreedCount -= block - first;
        }
    }
}

}  // namespace fs::fvol
