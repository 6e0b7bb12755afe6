#include "fs/flash_volume/page_table.h"

#include "fs/port/failure.h"

namespace fs::fvol {
namespace {

constexpr std::size_t kCachedPages = 10;

struct PageHeader {
    std::uint32_t index = 0;
    std::uint32_t free = 0;

    static PageHeader decode(cc::ByteView page) {
        cc::ByteReader reader(page);
        return {reader.le<std::uint32_t>(), reader.le<std::uint16_t>()};
    }

    void encode(cc::ByteSpan page) const {
        cc::ByteWriter(page).le(index).le(static_cast<std::uint16_t>(free)).le<std::uint16_t>(0);
    }
};

}  // namespace

PageTable::PageTable(Medium& medium, BlockTable& table, FreeChain& freeChain)
    : mMedium(medium),
      mTable(table),
      mFreeChain(freeChain),
      mCache(
          kCachedPages, medium.geometry().blockSize(),
          [this](std::uint32_t index, cc::ByteSpan bytes) { readPage(index, bytes); },
          [this](std::uint32_t index, cc::ByteView bytes) {
              mMedium.write(mMedium.geometry().sectorOf(page(index).block), bytes);
          }) {}

void PageTable::load(Block first, std::uint32_t highestIndex, std::uint32_t mostFree) {
    SectorBuffer sector(mMedium.geometry().sectorSize);
    for (Block block = first; block != kEndOfChain; block = mTable.next(block)) {
        mMedium.read(mMedium.geometry().sectorOf(block), sector.bytes());
        const PageHeader header = PageHeader::decode(sector.bytes());
        // Rising indexes also end the walk along a chain that loops.
        const bool inOrder = mPages.empty() ? header.index == 0 : header.index > mPages.rbegin()->first;
        require(inOrder && header.index <= highestIndex && header.free <= mostFree, kInconsistent);
        mPages.emplace_hint(mPages.end(), header.index, Page{block, header.free});
    }
}

Block PageTable::firstBlock() const {
    return page(0).block;
}

const PageTable::Page& PageTable::page(std::uint32_t index) const {
    const auto found = mPages.find(index);
    require(found != mPages.end(), kInconsistent);
    return found->second;
}

cc::ByteView PageTable::view(std::uint32_t index) {
    return mCache.view(index).subspan(kHeaderSize);
}

cc::ByteSpan PageTable::change(std::uint32_t index, std::uint32_t free) {
    // The page must be in the cache before its block changes.
    static_cast<void>(view(index));
    const auto at = mPages.find(index);
    Page& changed = at->second;
    if (!changed.moved) {
        const Block committed = changed.block;
        changed.block = linkNewBlock(at, std::next(at));
        changed.moved = true;
        mFreeChain.release(committed);
    }
    changed.free = free;
    const cc::ByteSpan bytes = mCache.change(index);
    PageHeader{index, free}.encode(bytes);
    return bytes.subspan(kHeaderSize);
}

std::uint32_t PageTable::add(std::uint32_t highestIndex, std::uint32_t free) {
    std::uint32_t index = 0;
    auto successor = mPages.begin();
    for (; successor != mPages.end() && successor->first == index; ++successor) {
        ++index;
    }
    // A record table's inserts ask hasRoom() first, and no names table has this many blocks, so only a miscount gets
    // here; it must not give out an index whose ids the links cannot hold.
    require(index <= highestIndex, kNoSpace);
    mPages.emplace_hint(successor, index, Page{linkNewBlock(successor, successor), free, true});
    PageHeader{index, free}.encode(mCache.replace(index));
    return index;
}

void PageTable::remove(std::uint32_t index) {
    const auto at = mPages.find(index);
    require(at != mPages.end() && at != mPages.begin(), kInconsistent);
    mTable.setNext(std::prev(at)->second.block, blockOrEnd(std::next(at)));
    mFreeChain.release(at->second.block);
    mCache.drop(index, 1);
    mPages.erase(at);
}

void PageTable::markCommitted() {
    for (auto& [index, committed] : mPages) {
        committed.moved = false;
    }
}

void PageTable::readPage(std::uint32_t index, cc::ByteSpan bytes) {
    mMedium.read(mMedium.geometry().sectorOf(page(index).block), bytes);
    require(PageHeader::decode(bytes).index == index, kInconsistent);
}

// Takes a block and chains it between the page before `at` and the successor.
Block PageTable::linkNewBlock(Pages::const_iterator at, Pages::const_iterator successor) {
    const Block block = mFreeChain.take(at == mPages.begin() ? kNone : std::prev(at)->second.block);
    mTable.setNext(block, blockOrEnd(successor));
    return block;
}

Block PageTable::blockOrEnd(Pages::const_iterator page) const {
    return page == mPages.end() ? kEndOfChain : page->second.block;
}

}  // namespace fs::fvol
