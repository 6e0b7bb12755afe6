// A table of fixed-size records. An id is a page index followed by the bits of a slot number; a free slot is all zeros.
#pragma once

#include <algorithm>
#include <bit>

#include "fs/flash_volume/page_table.h"
#include "fs/port/failure.h"

namespace fs::fvol {

template <typename Record>
class RecordTable {
public:
    RecordTable(Medium& medium, BlockTable& table, FreeChain& freeChain)
        : mGeometry(medium.geometry()),
          mPages(medium, table, freeChain),
          mRecordSize(Record::storedSize(mGeometry)),
          mSlots(mPages.bodySize() / mRecordSize),
          mSlotBits(static_cast<std::uint32_t>(std::bit_width(mSlots))) {
        require(mSlots >= kFewestSlots, kInvalid);
    }

    void load(Block first) { mPages.load(first, highestPage(), mSlots - 1); }

    [[nodiscard]] PageTable& pages() { return mPages; }
    [[nodiscard]] std::uint32_t pageOf(std::uint32_t id) const { return id >> mSlotBits; }

    // Whether insert() would find an id.
    [[nodiscard]] bool hasRoom() const {
        const PageTable::Pages& pages = mPages.pages();
        return pages.size() <= highestPage() ||
               std::ranges::any_of(pages, [](const auto& page) { return page.second.free != 0; });
    }

    // No list of records can be longer than this.
    [[nodiscard]] std::size_t capacity() const { return mPages.pages().size() * mSlots; }

    // An id that names no record fails with kInconsistent.
    [[nodiscard]] Record get(std::uint32_t id) {
        const cc::ByteView bytes = slotIn(mPages.view(pageOf(id)), id);
        require(!isFilledWith(bytes, 0), kInconsistent);
        mLastUsedPage = pageOf(id);
        return Record::decode(bytes, mGeometry);
    }

    void put(std::uint32_t id, const Record& record) {
        record.encode(slotIn(mPages.change(pageOf(id), mPages.page(pageOf(id)).free), id), mGeometry);
    }

    template <typename Change>
    void update(std::uint32_t id, Change change) {
        Record record = get(id);
        change(record);
        put(id, record);
    }

    [[nodiscard]] std::uint32_t insert(const Record& record) {
        const std::uint32_t page = pageWithRoom();
        std::uint32_t id = page << mSlotBits;
        while (!isFilledWith(slotIn(mPages.view(page), id), 0)) {
            ++id;
        }
        record.encode(slotIn(mPages.change(page, mPages.page(page).free - 1), id), mGeometry);
        return id;
    }

    void erase(std::uint32_t id) {
        static_cast<void>(get(id));
        const std::uint32_t free = mPages.page(pageOf(id)).free + 1;
        if (free == mSlots) {
            mPages.remove(pageOf(id));
        } else {
            std::ranges::fill(slotIn(mPages.change(pageOf(id), free), id), std::uint8_t{0});
        }
    }

    // Calls visit(id, record) for every record. Fails with kInconsistent when a page miscounts its free slots.
    template <typename Visit>
    void forEach(Visit visit) {
        for (const auto& [index, page] : mPages.pages()) {
            std::uint32_t used = 0;
            for (std::uint32_t slot = 0; slot < mSlots; ++slot) {
                const std::uint32_t id = index << mSlotBits | slot;
                if (const cc::ByteView bytes = slotIn(mPages.view(index), id); !isFilledWith(bytes, 0)) {
                    ++used;
                    visit(id, Record::decode(bytes, mGeometry));
                }
            }
            require(used + page.free == mSlots, kInconsistent);
        }
    }

    // Whether a change to the record that was used last would need no block.
    [[nodiscard]] bool lastUsedPageHasMoved() const {
        const auto page = mPages.pages().find(mLastUsedPage);
        return page != mPages.pages().end() && page->second.moved;
    }

private:
    static constexpr std::uint32_t kFewestSlots = 10;

    [[nodiscard]] std::uint32_t highestPage() const { return mGeometry.endMarker() >> mSlotBits; }

    template <typename Span>
    [[nodiscard]] Span slotIn(Span body, std::uint32_t id) const {
        const std::uint32_t slot = id - (pageOf(id) << mSlotBits);
        require(slot < mSlots, kInconsistent);
        return body.subspan(slot * mRecordSize, mRecordSize);
    }

    std::uint32_t pageWithRoom() {
        for (const auto& [index, page] : mPages.pages()) {
            if (page.free != 0) {
                return index;
            }
        }
        return mPages.add(highestPage(), mSlots);
    }

    const Geometry& mGeometry;
    PageTable mPages;
    std::uint32_t mRecordSize;
    std::uint32_t mSlots;
    std::uint32_t mSlotBits;
    std::uint32_t mLastUsedPage = 0;
};

}  // namespace fs::fvol
