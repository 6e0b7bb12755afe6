#include "fs/flash_volume/directory_tree.h"

#include <vector>

namespace fs::fvol {

Node DirectoryTree::node(EntryId id) {
    const DirectoryEntry entry = mStore.entries.get(id);
    return {id, entry, mStore.records.get(entry.record)};
}

std::optional<EntryId> DirectoryTree::search(const Node& directory, std::string_view name) {
    const std::uint32_t hash = nameHash(name);
    std::optional<EntryId> found;
    const Visit test = [&](EntryId id, const DirectoryEntry& entry) {
        if (entry.nameHash == hash && mStore.names.nameOf(entry) == name) {
            found = id;
        }
        return !found;
    };

    NameIndexPool::Index* index = mIndexes.use(directory.id, directory.record.count);
    if (index == nullptr) {
        forEachInList(directory.record.first, test);
        return found;
    }
    if (index->empty()) {
        forEachInList(directory.record.first, [&](EntryId id, const DirectoryEntry& entry) {
            index->emplace(entry.nameHash, id);
            return true;
        });
    }
    for (auto [candidate, end] = index->equal_range(hash); candidate != end && !found; ++candidate) {
        test(candidate->second, mStore.entries.get(candidate->second));
    }
    return found;
}

void DirectoryTree::forEachInList(EntryId first, const Visit& visit) {
    forEachLinked(first, &DirectoryEntry::next, visit);
}

void DirectoryTree::forEachUpToRoot(EntryId start, const Visit& visit) {
    forEachLinked(start, &DirectoryEntry::parent, visit);
}

std::uint32_t DirectoryTree::sizeOfFilesBelow(const Node& directory) {
    std::uint32_t total = 0;
    std::vector<EntryId> lists = {directory.record.first};
    for (std::size_t walked = 0; !lists.empty(); ++walked) {
        require(walked < mStore.entries.capacity(), kInconsistent);
        const EntryId first = lists.back();
        lists.pop_back();
        forEachInList(first, [&](EntryId, const DirectoryEntry& entry) {
            const FileRecord record = mStore.records.get(entry.record);
            if (entry.isDirectory()) {
                lists.push_back(record.first);
            } else {
                total += record.size(mStore.geometry());
            }
            return true;
        });
    }
    return total;
}

EntryId DirectoryTree::addEntry(EntryId directory, std::uint8_t type, RecordId record, std::string_view name) {
    DirectoryEntry entry{.type = type, .nameKey = mStore.newNameKey(), .record = record};
    mStore.names.store(entry, name);
    const EntryId id = mStore.entries.insert(entry);
    append(directory, id);
    return id;
}

void DirectoryTree::detach(EntryId id) {
    const DirectoryEntry entry = mStore.entries.get(id);
    setLink(entry.previous, &DirectoryEntry::next, entry.next);
    setLink(entry.next, &DirectoryEntry::previous, entry.previous);
    mStore.records.update(mStore.entries.get(entry.parent).record, [&](FileRecord& parent) {
        parent.first = entry.previous == kNone ? entry.next : parent.first;
        parent.last = entry.next == kNone ? entry.previous : parent.last;
        parent.modificationTime = clockSeconds;
        --parent.count;
    });
    mIndexes.remove(entry.parent, entry.nameHash, id);
}

void DirectoryTree::append(EntryId directory, EntryId id) {
    Node parent = node(directory);
    mStore.entries.update(id, [&](DirectoryEntry& entry) {
        entry.parent = directory;
        entry.previous = parent.record.last;
        entry.next = kNone;
        mIndexes.add(directory, entry.nameHash, id);
    });
    setLink(parent.record.last, &DirectoryEntry::next, id);
    parent.record.first = parent.record.last == kNone ? id : parent.record.first;
    parent.record.last = id;
    parent.record.modificationTime = clockSeconds;
    ++parent.record.count;
    mStore.records.put(parent.entry.record, parent.record);
}

void DirectoryTree::changeName(EntryId id, std::string_view name) {
    mStore.entries.update(id, [&](DirectoryEntry& entry) {
        mIndexes.remove(entry.parent, entry.nameHash, id);
        mStore.names.release(entry);
        mStore.names.store(entry, name);
        mIndexes.add(entry.parent, entry.nameHash, id);
    });
}

void DirectoryTree::deleteEntry(EntryId id) {
    const Node gone = node(id);
    const auto sharesRecord = [&](const DirectoryEntry& removed) { return removed.record == gone.entry.record; };
    if (gone.isDirectory()) {
        mStore.records.erase(gone.entry.record);
    } else if (gone.record.links == 0 && findRemoved(sharesRecord) == kNone) {
        mStore.freeData(gone.record.first);
        mStore.records.erase(gone.entry.record);
    }
    mStore.names.release(gone.entry);
    mStore.entries.erase(id);
}

void DirectoryTree::deleteLater(EntryId id) {
    mStore.entries.update(id, [&](DirectoryEntry& entry) {
        entry.parent = kNone;
        entry.previous = DirectoryEntry::kRemoved;
        entry.next = std::exchange(mStore.removalList, id);
    });
}

void DirectoryTree::deleteRemoved(EntryId id) {
    const Node gone = node(id);
    require(gone.entry.isRemoved() && id != kRootEntry, kInconsistent);
    const EntryId before = findRemoved([id](const DirectoryEntry& removed) { return removed.next == id; });

    PageBudget budget;
    planDeletion(budget, gone);
    planEntry(budget, before);
    mStore.ensure_min_free(budget.freeBlocksNeeded());

    if (before == kNone) {
        mStore.removalList = gone.entry.next;
    }
    setLink(before, &DirectoryEntry::next, gone.entry.next);
    deleteEntry(id);
}

void DirectoryTree::planDetach(PageBudget& budget, const Node& node) {
    planEntry(budget, node.entry.previous);
    planEntry(budget, node.entry.next);
    budget.add(mStore.records.pages(), mStore.records.pageOf(mStore.entries.get(node.entry.parent).record));
}

void DirectoryTree::planAppend(PageBudget& budget, const Node& directory) {
    planEntry(budget, directory.record.last);
    budget.add(mStore.records.pages(), mStore.records.pageOf(directory.entry.record));
}

void DirectoryTree::planDeletion(PageBudget& budget, const Node& node) {
    planEntry(budget, node.id);
    budget.add(mStore.records.pages(), mStore.records.pageOf(node.entry.record));
    budget.add(mStore.names.pages(), node.entry.namePage);
}

void DirectoryTree::planEntry(PageBudget& budget, EntryId id) {
    if (id != kNone) {
        budget.add(mStore.entries.pages(), mStore.entries.pageOf(id));
    }
}

void DirectoryTree::forEachLinked(EntryId start, EntryId DirectoryEntry::*link, const Visit& visit) {
    std::size_t walked = 0;
    for (EntryId id = start; id != kNone; ++walked) {
        require(walked < mStore.entries.capacity(), kInconsistent);
        const DirectoryEntry entry = mStore.entries.get(id);
        id = visit(id, entry) ? entry.*link : kNone;
    }
}

// Does nothing for kNone.
void DirectoryTree::setLink(EntryId id, EntryId DirectoryEntry::*link, EntryId value) {
    if (id != kNone) {
        mStore.entries.update(id, [&](DirectoryEntry& entry) { entry.*link = value; });
    }
}

EntryId DirectoryTree::findRemoved(const std::function<bool(const DirectoryEntry&)>& matches) {
    EntryId found = kNone;
    forEachInList(mStore.removalList, [&](EntryId id, const DirectoryEntry& entry) {
        found = matches(entry) ? id : kNone;
        return found == kNone;
    });
    return found;
}

}  // namespace fs::fvol
