#include "fs/flash_volume/name_index.h"

#include <algorithm>

namespace fs::fvol {

NameIndexPool::Index* NameIndexPool::use(EntryId directory, std::uint32_t entries) {
    if (const auto slot = find(directory); slot != mSlots.end()) {
        slot->credit = std::min(slot->credit + 1, slot->fullCredit);
        mSlots.splice(mSlots.begin(), mSlots, slot);
    } else if (isWorthAnIndex(entries) && makeRoom()) {
        mSlots.push_front({directory, 2 * entries, 2 * entries, Index(entries)});
    } else {
        return nullptr;
    }
    return &mSlots.front().index;
}

void NameIndexPool::add(EntryId directory, std::uint32_t hash, EntryId entry) {
    if (const auto slot = find(directory); slot != mSlots.end()) {
        slot->index.emplace(hash, entry);
        dropIfOutOfRange(slot);
    }
}

void NameIndexPool::remove(EntryId directory, std::uint32_t hash, EntryId entry) {
    if (const auto slot = find(directory); slot != mSlots.end()) {
        const auto [first, end] = slot->index.equal_range(hash);
        const auto node = std::find_if(first, end, [entry](const auto& pair) { return pair.second == entry; });
        if (node != end) {
            slot->index.erase(node);
        }
        dropIfOutOfRange(slot);
    }
}

NameIndexPool::Slots::iterator NameIndexPool::find(EntryId directory) {
    return std::ranges::find(mSlots, directory, &Slot::directory);
}

bool NameIndexPool::makeRoom() {
    if (mSlots.size() < mOptions.indexes) {
        return true;
    }
    for (auto slot = mSlots.begin(); slot != mSlots.end(); ++slot) {
        if (--slot->credit == 0) {
            mSlots.erase(slot);
            return true;
        }
    }
    return false;
}

void NameIndexPool::dropIfOutOfRange(Slots::iterator slot) {
    if (!isWorthAnIndex(slot->index.size())) {
        mSlots.erase(slot);
    }
}

bool NameIndexPool::isWorthAnIndex(std::size_t entries) const {
    return entries != 0 && entries >= mOptions.fewestEntries && entries < mOptions.mostEntries;
}

}  // namespace fs::fvol
