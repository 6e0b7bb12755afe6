/*
 * Exhausts a fixed pool of blocks, offers it pointers that it never gave out, and checks that the
 * heap resource respects a large alignment.
 */
#include <gtest/gtest.h>

#include <set>

#include "cc/pmr/memory_resource_non_blocking.h"

namespace {

TEST(BlockPool, HandsOutEachBlockOnceAndTakesBackNothingElse) {
    cc::pmr::memory_resource_non_blocking pool(8, 1760, 16);
    EXPECT_THROW(static_cast<void>(pool.allocate(17, 8)), std::bad_alloc);
    std::set<char*> blocks;
    // 1760 bytes in blocks of 16 make 110 blocks. The set drops duplicates, so a size of 110
    // proves that no block was given out twice.
    for (int i = 0; i < 110; ++i) {
        blocks.insert(static_cast<char*>(pool.allocate(16, 8)));
    }
    EXPECT_EQ(blocks.size(), 110U);
    EXPECT_THROW(static_cast<void>(pool.allocate(1, 1)), std::bad_alloc);

    char* first = *blocks.begin();
    char foreign = 0;
    // One pointer inside a block, one just past the last block (first is the lowest address) and
    // one outside the pool altogether.
    for (char* wrong : {first + 8, first + 1760, &foreign}) {
        EXPECT_THROW(pool.deallocate(wrong, 16, 8), std::bad_alloc);
    }
    pool.deallocate(first, 16, 8);
    // The returned block is the only free one, so the pool has to give out the same address again.
    EXPECT_EQ(pool.allocate(16, 8), first);
}

TEST(HeapResource, HonoursTheAlignment) {
    struct alignas(4096) Page {
        char byte;
    };
    const auto page = cc::pmr::make_unique<Page>(cc::pmr::heapResource());
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(page.get()) % 4096, 0U);
}

}  // namespace
