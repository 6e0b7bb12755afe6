// The names of the directory entries, packed into pages and found by the key and the page that each entry holds.
#pragma once

#include <functional>
#include <string_view>

#include "fs/flash_volume/page_table.h"
#include "fs/flash_volume/records.h"

namespace fs::fvol {

class NameTable {
public:
    NameTable(Medium& medium, BlockTable& table, FreeChain& freeChain) : mPages(medium, table, freeChain) {}

    void load(Block first);

    [[nodiscard]] PageTable& pages() { return mPages; }

    // Fails with kNameTooLong unless the name fits into a page.
    void checkLength(std::string_view name) const;

    // Valid until the next call. An entry without a name fails with kInconsistent.
    [[nodiscard]] std::string_view nameOf(const DirectoryEntry& entry);

    // Stores the name under the entry's key, and sets the entry's page and hash.
    void store(DirectoryEntry& entry, std::string_view name);
    void release(const DirectoryEntry& entry);

    // Visits every key. Fails with kInconsistent when a page is malformed.
    void forEachKey(const std::function<void(std::uint32_t key)>& visit);

private:
    std::uint32_t tightestPageFor(std::uint32_t size);

    PageTable mPages;
};

}  // namespace fs::fvol
