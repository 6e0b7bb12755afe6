#include "libzelt/osa/pool_pages.h"

#include <algorithm>
#include <array>
#include <span>

#include "board/fatal.h"
#include "cc/bytes.h"
#include "soc/register.h"

namespace {

std::span<std::uint8_t> memory;
std::array<zelt_pool_page, zelt_pool_page_count> page_table;
zelt_pool_page* free_runs = nullptr;  // In ascending order, and never adjacent.

std::size_t index_of(const zelt_pool_page* page) {
    return static_cast<std::size_t>(page - page_table.data());
}

/// The link that leads to the best fit, or null.
zelt_pool_page** find_run(std::size_t count) {
    zelt_pool_page** best = nullptr;
    for (zelt_pool_page** link = &free_runs; *link != nullptr; link = &(*link)->next) {
        if ((*link)->pages >= count && (best == nullptr || (*link)->pages < (*best)->pages)) {
            best = link;
        }
    }
    return best;
}

bool starts_allocated_run(const zelt_pool_page* first) {
    return first->pages != 0 && first->next == nullptr && index_of(first) + first->pages <= page_table.size() &&
           std::all_of(first, first + first->pages,
                       [](const zelt_pool_page& page) { return page.allocated && page.size_class == nullptr; });
}

void mark(zelt_pool_page* first, bool allocated) {
    for (zelt_pool_page& page : std::span(first, first->pages)) {
        page.allocated = allocated;
    }
}

void merge_with_next(zelt_pool_page* run) {
    zelt_pool_page* following = run->next;
    if (following == run + run->pages) {
        run->pages += following->pages;
        run->next = following->next;
        *following = {};
    }
}

}  // namespace

void zelt_pool_reset_pages() {
    memory = cc::writableBytesAt(soc::pointerAt(zelt_pool_address), zelt_pool_page_count * zelt_pool_page_size);
    page_table.fill({});
    free_runs = page_table.data();
    free_runs->pages = page_table.size();
}

zelt_pool_page* zelt_pool_take_pages(std::size_t count) {
    zelt_pool_page** link = find_run(count);
    if (link == nullptr) {
        return nullptr;
    }
    zelt_pool_page* run = *link;
    run->pages -= count;
    zelt_pool_page* taken = run + run->pages;
    if (taken == run) {
        *link = run->next;
    }
    *taken = {.pages = count};
    mark(taken, true);
    return taken;
}

void zelt_pool_release_pages(zelt_pool_page* first) {
    if (!starts_allocated_run(first)) {
        local_abort();
    }
    mark(first, false);
    zelt_pool_page* preceding = nullptr;
    zelt_pool_page** link = &free_runs;
    while (*link != nullptr && *link < first) {
        preceding = *link;
        link = &preceding->next;
    }
    first->next = *link;
    *link = first;
    merge_with_next(first);
    if (preceding != nullptr) {
        merge_with_next(preceding);
    }
}

std::uint8_t* zelt_pool_memory_of(const zelt_pool_page* page) {
    return memory.data() + index_of(page) * zelt_pool_page_size;
}

zelt_pool_page* zelt_pool_page_of(const void* address) {
    const std::uintptr_t offset =
        reinterpret_cast<std::uintptr_t>(address) - reinterpret_cast<std::uintptr_t>(memory.data());
    return offset < memory.size() ? &page_table[offset / zelt_pool_page_size] : nullptr;
}
