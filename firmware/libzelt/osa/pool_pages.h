// The pages of the crypto pool in on-chip memory, handed out in runs. The caller holds the pool's lock.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr std::uint32_t zelt_pool_address = 0x28400;
inline constexpr std::size_t zelt_pool_page_size = 1024;
inline constexpr std::size_t zelt_pool_page_count = 31;

struct zelt_pool_class;
struct zelt_pool_block;

struct zelt_pool_page {
    zelt_pool_page* next = nullptr;  ///< In the list of free runs, or in its class's list of pages with room.
    bool allocated = false;
    std::size_t pages = 0;  ///< The length of the run that starts here.

    // Of a page that is cut into small blocks.
    zelt_pool_class* size_class = nullptr;
    zelt_pool_block* free_blocks = nullptr;
    std::size_t used_blocks = 0;
};

/// Makes all pages one free run.
void zelt_pool_reset_pages();

/// The first page of the run, cut from the end of the shortest free run that is long enough; null when there is none.
[[nodiscard]] zelt_pool_page* zelt_pool_take_pages(std::size_t count);

/// Stops the system unless `first` starts an allocated run.
void zelt_pool_release_pages(zelt_pool_page* first);

[[nodiscard]] std::uint8_t* zelt_pool_memory_of(const zelt_pool_page* page);

/// Null for an address outside the pool.
[[nodiscard]] zelt_pool_page* zelt_pool_page_of(const void* address);
