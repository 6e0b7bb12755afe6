#include "libzelt/osa/crypto_memory.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <new>

#include "board/fatal.h"
#include "libzelt/osa/mutex.h"
#include "libzelt/osa/pool_pages.h"

struct zelt_pool_block {
    zelt_pool_block* next;
};

struct zelt_pool_class {
    std::size_t block_size;
    zelt_pool_page* pages_with_room = nullptr;
};

namespace {

constexpr std::size_t smallest_heap_request = 2048;

// Multiples of 8, so that every block is aligned for any type; 200 is the largest that fits a page five times.
std::array<zelt_pool_class, 8> size_classes{{{16}, {32}, {64}, {96}, {128}, {200}, {256}, {512}}};
zelt::osa_mutex pool_lock = nullptr;

void push_block(zelt_pool_page& page, void* block) {
    if (page.free_blocks == nullptr) {
        page.next = page.size_class->pages_with_room;
        page.size_class->pages_with_room = &page;
    }
    page.free_blocks = new (block) zelt_pool_block{page.free_blocks};
}

void unlist(zelt_pool_page& page) {
    zelt_pool_page** link = &page.size_class->pages_with_room;
    while (*link != &page) {
        link = &(*link)->next;
    }
    *link = page.next;
    page.next = nullptr;
}

bool add_page(zelt_pool_class& size_class) {
    zelt_pool_page* page = zelt_pool_take_pages(1);
    if (page == nullptr) {
        return false;
    }
    page->size_class = &size_class;
    std::uint8_t* const start = zelt_pool_memory_of(page);
    for (std::size_t end = size_class.block_size; end <= zelt_pool_page_size; end += size_class.block_size) {
        push_block(*page, start + end - size_class.block_size);
    }
    return true;
}

void* take_block(zelt_pool_class& size_class) {
    if (size_class.pages_with_room == nullptr && !add_page(size_class)) {
        return nullptr;
    }
    zelt_pool_page& page = *size_class.pages_with_room;
    zelt_pool_block* block = page.free_blocks;
    page.free_blocks = block->next;
    ++page.used_blocks;
    if (page.free_blocks == nullptr) {
        unlist(page);
    }
    return block;
}

void release_block(zelt_pool_page& page, void* block) {
    push_block(page, block);
    if (--page.used_blocks == 0) {
        unlist(page);
        page.size_class = nullptr;
        page.free_blocks = nullptr;
        zelt_pool_release_pages(&page);
    }
}

void* take_from_pool(std::size_t size) {
    const auto size_class =
        std::ranges::find_if(size_classes, [&](const zelt_pool_class& tried) { return tried.block_size >= size; });
    const zelt::critical_section lock(&pool_lock);
    if (size_class != size_classes.end()) {
        return take_block(*size_class);
    }
    const zelt_pool_page* run = zelt_pool_take_pages((size + zelt_pool_page_size - 1) / zelt_pool_page_size);
    return run != nullptr ? zelt_pool_memory_of(run) : nullptr;
}

}  // namespace

void zelt_pool_init() {
    zelt::osa_mutex_create(pool_lock, "ocmutex");
    zelt_pool_reset_pages();
}

void* zelt_mbedtls_calloc(std::size_t count, std::size_t size) {
    std::uint32_t total = 0;
    if (__builtin_mul_overflow(count, size, &total)) {
        return nullptr;
    }
    void* block = total < smallest_heap_request ? take_from_pool(total) : nullptr;
    return block != nullptr ? std::memset(block, 0, total) : std::calloc(count, size);
}

void zelt_mbedtls_free(void* block) {
    zelt_pool_page* page = zelt_pool_page_of(block);
    if (page == nullptr) {
        std::free(block);
        return;
    }
    const zelt::critical_section lock(&pool_lock);
    const auto offset = static_cast<std::size_t>(static_cast<std::uint8_t*>(block) - zelt_pool_memory_of(page));
    const std::size_t block_size = page->size_class != nullptr ? page->size_class->block_size : zelt_pool_page_size;
    if (offset % block_size != 0 || offset + block_size > zelt_pool_page_size) {
        local_abort();
    }
    if (page->size_class != nullptr) {
        release_block(*page, block);
    } else {
        zelt_pool_release_pages(page);
    }
}
