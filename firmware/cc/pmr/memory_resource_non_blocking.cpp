/*
 * Cuts one heap area into equal blocks and queues the addresses of the free ones; allocating pops
 * an address and releasing pushes it back. `mFreeCount` only reports, while the queue decides
 * whether a block is left.
 */
#include "cc/pmr/memory_resource_non_blocking.h"

#include <cstdint>
#include <new>

namespace cc::pmr {

// The area is rounded down to whole blocks: 1000 bytes in blocks of 64 give 15 blocks in 960
// bytes. `blockSize` must not be zero.
memory_resource_non_blocking::memory_resource_non_blocking(std::size_t alignment, std::size_t areaSize,
                                                           std::size_t blockSize)
    : mAlignment(alignment),
      mBlockSize(blockSize),
      mAreaSize(areaSize - areaSize % blockSize),
      mFree(areaSize / blockSize),
      mFreeCount(areaSize / blockSize),
      mArea(static_cast<std::byte*>(heapResource().allocate(mAreaSize, alignment))) {
    for (std::size_t offset = 0; offset < mAreaSize; offset += mBlockSize) {
        mFree.push(mArea + offset);
    }
}

memory_resource_non_blocking::~memory_resource_non_blocking() {
    heapResource().deallocate(mArea, mAreaSize, mAlignment);
}

void* memory_resource_non_blocking::do_allocate(std::size_t bytes, std::size_t /*alignment*/) {
    void* block = nullptr;
    if (bytes > mBlockSize || !mFree.pop(block)) {
        throw std::bad_alloc();
    }
    --mFreeCount;
    return block;
}

void memory_resource_non_blocking::do_deallocate(void* block, std::size_t /*bytes*/, std::size_t /*alignment*/) {
    // The difference is unsigned, so an address below the area wraps to a huge offset and fails
    // the same range test as one beyond it.
    const std::uintptr_t offset = reinterpret_cast<std::uintptr_t>(block) - reinterpret_cast<std::uintptr_t>(mArea);
    if (offset >= mAreaSize || offset % mBlockSize != 0) {
        throw std::bad_alloc();
    }
    // Counted before the push, or whoever pops the block at once could take the count below zero.
    ++mFreeCount;
    mFree.push(block);
}

bool memory_resource_non_blocking::do_is_equal(const memory_resource& other) const noexcept {
    return this == &other;
}

}  // namespace cc::pmr
