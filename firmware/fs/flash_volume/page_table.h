// The pages of one record table: one block each, chained in the order of their indexes.
//
// The first change to a page after a commit moves it to a new block, so the committed page is never overwritten.
// Whoever changes pages has made sure beforehand that the free chain can serve the moves.
#pragma once

#include <map>

#include "fs/flash_volume/free_chain.h"

namespace fs::fvol {

class PageTable {
public:
    static constexpr std::uint32_t kHeaderSize = 8;

    struct Page {
        Block block = kNone;
        std::uint32_t free = 0;  // slots or bytes, as the table counts
        bool moved = false;
    };
    using Pages = std::map<std::uint32_t, Page>;

    PageTable(Medium& medium, BlockTable& table, FreeChain& freeChain);

    // Follows the chain. Fails with kInconsistent when a header is out of order or beyond the limits.
    void load(Block first, std::uint32_t highestIndex, std::uint32_t mostFree);

    [[nodiscard]] const Pages& pages() const { return mPages; }
    [[nodiscard]] Block firstBlock() const;
    [[nodiscard]] std::uint32_t bodySize() const { return mMedium.geometry().blockSize() - kHeaderSize; }

    // A page that does not exist fails with kInconsistent. The bytes after the header are valid until the next call.
    [[nodiscard]] const Page& page(std::uint32_t index) const;
    [[nodiscard]] cc::ByteView view(std::uint32_t index);
    [[nodiscard]] cc::ByteSpan change(std::uint32_t index, std::uint32_t free);

    // Adds a zeroed page at the first index that has none.
    [[nodiscard]] std::uint32_t add(std::uint32_t highestIndex, std::uint32_t free);
    void remove(std::uint32_t index);

    void writeBack() { mCache.writeBack(); }
    void markCommitted();

private:
    void readPage(std::uint32_t index, cc::ByteSpan bytes);
    Block linkNewBlock(Pages::const_iterator at, Pages::const_iterator successor);
    [[nodiscard]] Block blockOrEnd(Pages::const_iterator page) const;

    Medium& mMedium;
    BlockTable& mTable;
    FreeChain& mFreeChain;
    Pages mPages;
    UnitCache mCache;
};

}  // namespace fs::fvol
