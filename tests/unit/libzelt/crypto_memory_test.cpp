/*
 * Checks the allocator given to the TLS library, which serves small blocks from a pool of pages
 * and larger ones from the heap. The tests allocate and free through the library's hooks, then ask
 * the pool which pages a block occupies or whether all of them came back.
 */
#include "libzelt/osa/crypto_memory.h"

#include <gmock/gmock.h>

#include <map>
#include <random>

#include "cc/bytes.h"
#include "libzelt/osa/pool_pages.h"

namespace {

struct CryptoMemory : testing::Test {
    // As on the board, the pool and its lock are set up once; each test starts with every page free.
    CryptoMemory() {
        // The comma expression runs the initialisation when the first test is constructed and
        // never again, while the reset below runs for every test.
        static const bool initialised = (zelt_pool_init(), true);
        static_cast<void>(initialised);
        zelt_pool_reset_pages();
    }

    static std::uint8_t* allocate(std::size_t size) { return static_cast<std::uint8_t*>(zelt_mbedtls_calloc(1, size)); }
};

TEST_F(CryptoMemory, ServesSmallRequestsFromThePoolAndTheRestFromTheHeap) {
    // A request for 0 bytes still occupies a page, 2047 bytes need two, and 2048 bytes belong to
    // no page because they come from the heap.
    const std::map<std::size_t, std::size_t> pagesBySize{{0, 1}, {512, 1}, {513, 1}, {2047, 2}, {2048, 0}};
    for (const auto& [size, pages] : pagesBySize) {
        void* block = allocate(size);
        const zelt_pool_page* page = zelt_pool_page_of(block);
        EXPECT_EQ(page != nullptr ? page->pages : 0, pages) << size;
        zelt_mbedtls_free(block);
    }
    // The product is 2^32, which would wrap to 0 in a 32-bit size.
    EXPECT_EQ(zelt_mbedtls_calloc(0x10000, 0x10000), nullptr);
}

TEST_F(CryptoMemory, KeepsBlocksApartZeroedAndAlignedAndGetsAllPagesBack) {
    std::mt19937 random(1);
    std::vector<cc::ByteSpan> blocks;
    const auto release = [&](std::size_t index) {
        // Each block is filled with the low byte of its size, 44 for 300 bytes, so a write from a
        // neighbour shows up before the block is freed.
        ASSERT_THAT(blocks[index], testing::Each(static_cast<std::uint8_t>(blocks[index].size())));
        zelt_mbedtls_free(blocks[index].data());
        blocks.erase(blocks.begin() + static_cast<std::ptrdiff_t>(index));
    };
    for (int step = 0; step < 3000; ++step) {
        const std::size_t size = random() % (step % 8 == 0 ? 2100 : 300);
        const cc::ByteSpan block(allocate(size), size);
        ASSERT_EQ(reinterpret_cast<std::uintptr_t>(block.data()) % 8, 0U);
        ASSERT_THAT(block, testing::Each(0));
        std::ranges::fill(block, static_cast<std::uint8_t>(size));
        blocks.push_back(block);
        if (blocks.size() > 120) {
            release(random() % blocks.size());
        }
    }
    while (!blocks.empty()) {
        release(random() % blocks.size());
    }
    // Taking every page at once succeeds only if none is still in use.
    EXPECT_NE(zelt_pool_take_pages(zelt_pool_page_count), nullptr);
}

TEST_F(CryptoMemory, StopsTheSystemForAnAddressThatStartsNoBlock) {
    // A death test runs its statement in a child process, so the parent's pool is untouched and
    // the run below can still be freed properly.
    EXPECT_DEATH(zelt_mbedtls_free(allocate(64) + 8), "");
    std::uint8_t* run = allocate(2000);
    EXPECT_DEATH(zelt_mbedtls_free(run + zelt_pool_page_size), "");
    zelt_mbedtls_free(run);
    EXPECT_DEATH(zelt_mbedtls_free(run), "");
}

}  // namespace
