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
    require(mEnds.first != kEndOfChain, kInconsistent);
    --mEnds.count;
    if (previous != kNone) {
        mTable.setNext(previous, block);
    }
    mTable.setNext(block, kEndOfChain);
    return block;
}

// The mount has found every chain and page apart, and a block is freed once when its chain or page goes.
void FreeChain::release(Block block) {
    require(block < mMedium.geometry().blockCount, kInconsistent);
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
