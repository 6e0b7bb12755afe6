// Memory partitions: equal blocks from a fixed area, in constant time, for tasks and interrupt handlers alike.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>

namespace os {

class Partition {
public:
    // A block must be able to hold, and be aligned for, a pointer.
    constexpr Partition(std::span<std::byte> area, std::size_t blockSize) : mArea(area), mBlockSize(blockSize) {}

    // Null when all blocks are out.
    [[nodiscard]] void* get();
    // False for anything but a block that this partition handed out.
    [[nodiscard]] bool put(void* block);

private:
    struct FreeBlock {
        FreeBlock* next;
    };

    std::span<std::byte> mArea;
    std::size_t mBlockSize;
    // The area from here on has never been handed out, and so is on no list.
    std::size_t mUntouched = 0;
    FreeBlock* mFree = nullptr;
};

// The area for a partition of `Count` records. Give it static storage: it then takes no room in the image.
template <typename Record, std::size_t Count>
struct PartitionArea {
    static constexpr std::size_t kAlignment = std::max(alignof(Record), alignof(void*));
    static constexpr std::size_t kBlockSize = (sizeof(Record) + kAlignment - 1) / kAlignment * kAlignment;

    constexpr Partition partition() { return {bytes, kBlockSize}; }

    alignas(kAlignment) std::array<std::byte, kBlockSize * Count> bytes;
};

}  // namespace os
