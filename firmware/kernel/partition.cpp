/*
 * Hands out blocks from a list of returned ones first and then from the untouched rest of the
 * area, so no list has to be built beforehand.
 */
#include "kernel/partition.h"

#include <cstdint>
#include <new>
#include <utility>

#include "soc/cpu.h"

namespace os {

void* Partition::get() {
    const soc::InterruptMask masked;
    if (mFree != nullptr) {
        return std::exchange(mFree, mFree->next);
    }
    // Compares what is left, so a tail shorter than a block is not handed out.
    if (mArea.size() - mUntouched < mBlockSize) {
        return nullptr;
    }
    return &mArea[std::exchange(mUntouched, mUntouched + mBlockSize)];
}

bool Partition::put(void* block) {
    const soc::InterruptMask masked;
    const std::uintptr_t offset =
        reinterpret_cast<std::uintptr_t>(block) - reinterpret_cast<std::uintptr_t>(mArea.data());
    // An address below the area wraps to a huge offset and is refused here too. With 16-byte
    // blocks, offset 24 fails the remainder test.
    if (offset >= mUntouched || offset % mBlockSize != 0) {
        return false;
    }
    mFree = new (block) FreeBlock{mFree};
    return true;
}

}  // namespace os
