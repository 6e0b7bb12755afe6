// Removing, renaming and reordering the entries of a flash volume. Each operation makes all of its tests, that of the
// free blocks included, before its first change.
#include <algorithm>
#include <utility>

#include "fs/flash_volume/flash_volume.h"
#include "fs/flash_volume/handle.h"

namespace fs::fvol {

void FlashVolume::remove(const Place& place) {
    // An empty name would stand for the place's own entry rather than a child of it, so it is
    // refused before the search.
    require(!place.name.empty(), kInvalid);
    removeNode(findExisting(place, kMaySearch | kMayWrite));
    mStore->commitLazily();
}

void FlashVolume::removeDirectory(EntryId directory) {
    const Node node = mTree->node(directory);
    // Only the type is tested here. checkRemoval() refuses a directory that still has entries with
    // kNotEmpty, and one that is open or some task's current directory with kBusy.
    require(node.isDirectory(), kNotADirectory);
    removeNode(node);
    mStore->commitLazily();
}

void FlashVolume::removeUnlessOpen(const Place& place) {
    const Node node = findExisting(place);
    // Only files need this test: an open directory passes it but is refused by checkRemoval() with
    // kBusy, whereas an open file would otherwise be unlinked and its deletion put off.
    require(node.isDirectory() || !isEntryOpen(node.id), kInvalid);
    remove(place);
}

void FlashVolume::removeTree(EntryId directory) {
    Node node = mTree->node(directory);
    require(node.isDirectory(), kNotADirectory);
    // Walks the tree without recursion: down to the first child while a directory has entries,
    // otherwise remove the node and go back to its parent. An entry costs at most one step down
    // and one removal, hence twice the capacity; a damaged, circular list ends in kInconsistent
    // instead of running forever. Each removal is an operation of its own, so a failure halfway
    // leaves the earlier ones done.
    for (std::size_t steps = 2 * mStore->entries.capacity(); node.id != directory || node.record.count != 0; --steps) {
        require(steps != 0, kInconsistent);
        const bool descend = node.isDirectory() && node.record.count != 0;
        if (!descend) {
            removeNode(node);
        }
        // After a removal the parent comes from the copy in `node`, which the deletion does not
        // touch. The parent is read afresh, so its count and first child are current.
        node = mTree->node(descend ? node.record.first : node.entry.parent);
    }
    // The root can be emptied but not removed; checkRemoval() would fail with kBusy.
    if (directory != kRootEntry) {
        removeNode(node);
    }
    mStore->commitLazily();
}

void FlashVolume::rename(const Place& from, const Place& to) {
    require(!from.name.empty() && !to.name.empty(), kInvalid);
    const Node moved = findExisting(from);
    requireOwner(moved.record);
    require(moved.isDirectory() || !to.trailingSlash, kInvalid);
    if (moved.isDirectory()) {
        // A directory must not move below itself. With /a moved to /a/b/c, the walk up from b
        // meets a and fails; without this the subtree would be cut off from the root in a ring.
        mTree->forEachUpToRoot(to.entry, [&](EntryId above, const DirectoryEntry&) {
            require(above != moved.id, kInvalid);
            return true;
        });
    }
    if (from.entry == to.entry && from.name == to.name) {
        return;
    }
    const std::optional<Node> target = find(to, kMaySearch | kMayWrite);
    mStore->names.checkLength(to.name);

    // The old entry, record and name change the pages that their deletion would; the new name may need one more.
    PageBudget budget;
    mTree->planDeletion(budget, moved);
    budget.add(mStore->names.pages(), kNone);
    if (from.entry != to.entry) {
        mTree->planDetach(budget, moved);
        mTree->planAppend(budget, mTree->node(to.entry));
    }
    // A replaced entry is removed in the same operation, so its pages join the same budget. Pages
    // that both parts touch are counted once, as the budget is a set.
    if (target) {
        checkReplacement(moved, *target, budget);
    }
    // The last point where a commit may come in or the operation may fail for space. With 5
    // planned pages the budget asks for 6 blocks, and the larger 8 is used; with 9 pages it asks
    // for 10.
    mStore->ensure_min_free(std::max(budget.freeBlocksNeeded(), kFreeBlocksForChange));

    // The replaced entry leaves first, so that the directory does not hold two entries of the same
    // name.
    if (target) {
        unlink(target->id);
    }
    if (from.name != to.name) {
        mTree->changeName(moved.id, to.name);
    }
    if (from.entry != to.entry) {
        detach(moved.id);
        mTree->append(to.entry, moved.id);
    }
    if (mDescriptor.keepAccessTimes && moved.record.accessTime != clockSeconds) {
        mStore->records.update(moved.entry.record, [](FileRecord& record) { record.accessTime = clockSeconds; });
    }
    mStore->commitLazily();
}

// Sorts by taking each child out of the list and appending it again in the new order. After the
// last one the list holds just the sorted sequence. Children with equal names keep their earlier
// order.
void FlashVolume::sortDirectory(EntryId directory, const NameOrder& before) {
    const Node node = mTree->node(directory);
    require(node.isDirectory(), kNotADirectory);
    requirePermission(node.record, kMayWrite);

    PageBudget budget;
    mTree->planAppend(budget, node);
    std::vector<std::pair<std::string, EntryId>> children;
    mTree->forEachInList(node.record.first, [&](EntryId id, const DirectoryEntry& entry) {
        // The children's pages are planned, and their names copied, before the first detach
        // changes the list being walked.
        mTree->planEntry(budget, id);
        children.emplace_back(nameOf(id, entry), id);
        return true;
    });
    mStore->ensure_min_free(std::max(budget.freeBlocksNeeded(), kFreeBlocksForChange));

    std::ranges::stable_sort(children, before, &std::pair<std::string, EntryId>::first);
    for (const auto& child : children) {
        detach(child.second);
        mTree->append(directory, child.second);
    }
    mStore->commitLazily();
}

// Asks only for the blocks that its own page moves need, so that a full volume can be emptied.
void FlashVolume::removeNode(const Node& node) {
    PageBudget budget;
    checkRemoval(node, budget);
    mStore->ensure_min_free(budget.freeBlocksNeeded());
    unlink(node.id);
}

// Makes the tests of a removal and adds its pages to the budget, without changing anything, so
// that rename() can use it for the entry it replaces.
void FlashVolume::checkRemoval(const Node& node, PageBudget& budget) {
    require(node.id != kRootEntry, kBusy);
    // An entry removed while open has left its directory already; a second detach would take it
    // out of the wrong list.
    require(!node.entry.isRemoved(), kNoEntry);
    requirePermission(mTree->node(node.entry.parent).record, kMayWrite);
    requireOwner(node.record);
    if (node.isDirectory()) {
        require(node.record.count == 0, kNotEmpty);
        require(!isEntryOpen(node.id) && !FsIsCwdOfAnyTask({number(), node.id}), kBusy);
    }
    mTree->planDetach(budget, node);
    mTree->planDeletion(budget, node);
}

void FlashVolume::checkReplacement(const Node& moved, const Node& target, PageBudget& budget) {
    // A file replaces only a file and a directory only a directory, which checkRemoval() then
    // requires to be empty.
    require(moved.isDirectory() || !target.isDirectory(), kIsADirectory);
    require(target.isDirectory() || !moved.isDirectory(), kNotADirectory);
    checkRemoval(target, budget);
}

// Expects that checkRemoval() has passed and the blocks are ensured. Directories that are open
// were refused there, so only files reach deleteLater().
void FlashVolume::unlink(EntryId id) {
    const Node node = mTree->node(id);
    if (!node.isDirectory() && node.record.links != 0) {
        mStore->records.update(node.entry.record, [](FileRecord& record) { --record.links; });
    }
    detach(id);
    if (isEntryOpen(id)) {
        mTree->deleteLater(id);
    } else {
        mTree->deleteEntry(id);
    }
}

void FlashVolume::detach(EntryId id) {
    const EntryId previous = mStore->entries.get(id).previous;
    // Handles learn of the departure while the entry is still linked, and get its predecessor,
    // which must be read before the tree changes the links.
    for (Handle* handle : mHandles) {
        handle->entryLeaves(id, previous);
    }
    mTree->detach(id);
}

}  // namespace fs::fvol
