// A pool of equal blocks. After construction it takes no lock and never touches the heap, so interrupt handlers may
// use it. A request that no block can serve, and the release of anything but a block, raise std::bad_alloc.
#pragma once

#include <atomic>
#include <cstddef>

#include "cc/bounded_queue.h"
#include "cc/pmr/memory_resource.h"

namespace cc::pmr {

class memory_resource_non_blocking final : public memory_resource {
public:
    // `blockSize` must be a multiple of `alignment`.
    memory_resource_non_blocking(std::size_t alignment, std::size_t areaSize, std::size_t blockSize);
    memory_resource_non_blocking(const memory_resource_non_blocking&) = delete;
    memory_resource_non_blocking& operator=(const memory_resource_non_blocking&) = delete;
    ~memory_resource_non_blocking() override;

    [[nodiscard]] std::size_t freeBlocks() const { return mFreeCount; }

private:
    void* do_allocate(std::size_t bytes, std::size_t alignment) override;
    void do_deallocate(void* block, std::size_t bytes, std::size_t alignment) override;
    [[nodiscard]] bool do_is_equal(const memory_resource& other) const noexcept override;

    std::size_t mAlignment;
    std::size_t mBlockSize;
    std::size_t mAreaSize;
    BoundedQueue<void*> mFree;
    std::atomic<std::size_t> mFreeCount;
    std::byte* mArea;
};

}  // namespace cc::pmr
