// Making, removing and renaming entries, and setting their attributes.
#include "fs/fat/fat_volume.h"

namespace fs::fat {

void FatVolume::makeDirectory(const Place& place, std::uint16_t /*mode*/) {
    require(!place.name.empty(), kExists);
    const Name name = Name::of(place.name);
    Directory parent(*mStore, place.entry);
    require(!parent.find(name), kExists);
    const std::uint32_t position = parent.makeRoom(name.slots());
    Entry entry = Entry::create(kDirectory | kArchive);
    giveNewDirectory(*mStore, entry, place.entry);
    parent.add(position, name, entry);
    mStore->commitPoint();
}

void FatVolume::remove(const Place& place) {
    const Item item = itemAt(place);
    requireRemovable(item);
    removeItem(item);
    mStore->commitPoint();
}

void FatVolume::removeDirectory(EntryId directory) {
    remove({.entry = directory});
}

void FatVolume::removeTree(EntryId top) {
    std::vector<Item> items;
    std::vector<Cluster> above = top != kNoDirectory ? ancestry(top) : std::vector<Cluster>{};
    above.push_back(top);
    forEachBelow(*mStore, top, [&](const Item& item) {
        require(!item.entry.isDirectory() || !item.entry.isReadOnly(), kNotPermitted);
        // A folder that names one above the top would take along what lies beside it.
        require(!item.entry.isDirectory() || std::ranges::count(above, idOf(item.entry)) == 0, kInconsistent);
        require(!isInUse(item), kBusy);
        items.push_back(item);
        return true;
    });
    std::ranges::reverse(items);
    for (const Item& item : items) {
        removeItem(item);
    }
    if (const Cluster first = top == kRoot ? mStore->geometry.rootCluster : top; mStore->geometry.isCluster(first)) {
        mStore->endChainAt(first);
    }
    mStore->commitPoint();
}

void FatVolume::rename(const Place& from, const Place& to) {
    Item source = itemAt(from);
    const bool isDirectory = source.entry.isDirectory();
    require(isDirectory ? std::ranges::count(ancestry(to.entry), source.entry.first) == 0 : !to.trailingSlash,
            kInvalid);
    const Name name = Name::of(to.name);
    Directory destination(*mStore, to.entry);
    mStore->stampAccess(source.entry);
    if (source.entry.isOldHalf() || source.entry.isNewHalf()) {
        source.entry.accessDate = source.entry.modified.date;  // left by a mount that could not act on it
    }

    // The source itself is found by its name in another case, and by its short name.
    const std::optional<Item> target = destination.find(name);
    const bool replaces = target && target->slot != source.slot;
    if (replaces) {
        require(target->entry.isDirectory() == isDirectory, isDirectory ? kNotADirectory : kIsADirectory);
        requireRemovable(*target);
    }
    const bool takesItsSlots = target && target->slots >= name.slots();
    const std::uint32_t position =
        takesItsSlots ? target->slot.position + 1 - name.slots() : destination.makeRoom(name.slots());
    // A rollback must not take the cluster with the new entry away once the old entry is gone.
    mStore->commitPending();

    // Where the old entries, the new ones and those that they replace share a sector, one write renames. Elsewhere a
    // device may lose unflushed writes in any order, so each step is on the medium before the next begins: else a
    // power loss could leave the old entry erased and the new one missing. The new entry takes the place of the
    // entry that it replaces in one write, so that the name holds the old file or the new one until the end.
    const auto sectorOf = [](Directory& directory, std::uint32_t at) {
        const std::optional<Slot> slot = directory.slotAt(at);
        return slot ? slot->sector : 0;
    };
    const std::uint32_t sector = source.slot.sector;
    const bool inOneSector =
        source.slot.directory == to.entry && sectorOf(destination, source.slot.position + 1 - source.slots) == sector &&
        sectorOf(destination, position) == sector && sectorOf(destination, position + name.slots() - 1) == sector &&
        (!replaces || sectorOf(destination, target->slot.position + 1 - target->slots) == sector);
    const bool staysInPlace = (takesItsSlots && !replaces) || inOneSector;
    if (staysInPlace) {
        destination.erase(source);
    } else {
        mStore->table.beginChange();
        Entry oldHalf = source.entry;
        oldHalf.accessDate = oldHalf.renameMark(RenameHalf::Old);
        mStore->update(source.slot, oldHalf);
        mStore->writeBack();
    }
    if (replaces && inOneSector) {
        destination.erase(*target);
    }
    // The new entry is marked too, until the old one is gone: a PC's check that finds both naming the same clusters
    // empties the one that it meets second, and the marks then still tell that entry for the other half of the rename.
    const bool marksTheNewEntry = !staysInPlace;
    Entry added = source.entry;
    if (marksTheNewEntry) {
        added.accessDate = added.renameMark(RenameHalf::New);
    }
    const Slot slot = destination.add(position, name, added);
    mStore->writeBack();
    if (replaces && !inOneSector && !takesItsSlots) {
        destination.erase(*target);
    } else if (replaces && !inOneSector && target->slots > name.slots()) {
        destination.erase(target->slot.position + 1 - target->slots, target->slots - name.slots());
    }
    if (!staysInPlace) {
        Directory(*mStore, source.slot.directory).erase(source);
        mStore->writeBack();
    }
    if (marksTheNewEntry) {
        Entry entry = mStore->entryAt(slot);
        entry.accessDate = source.entry.accessDate;
        mStore->update(slot, entry);
        mStore->writeBack();
    }

    if (const std::shared_ptr<File> file = findOpen(source.slot)) {
        file->slot = slot;
    }
    if (replaces) {
        releaseClustersOf(*target);
    }
    if (isDirectory && idOf(source.entry) != kNoDirectory) {
        const Slot dots{source.entry.first, 1, mStore->geometry.sectorOf(source.entry.first)};
        if (const Entry entry = mStore->entryAt(dots); entry.isDots()) {
            mStore->update(dots, entry.withDots(2, to.entry));
        }
    }
    mStore->commitPoint();
}

void FatVolume::setMode(const Place& place, std::uint16_t mode) {
    changeEntry(itemAt(place).slot, [&](Entry& entry) { entry.setMode(mode); });
}

void FatVolume::setTimes(const Place& place, std::optional<FileTimes> times) {
    const FileTimes given = times.value_or(FileTimes{clockSeconds, clockSeconds});
    changeEntry(itemAt(place).slot, [&](Entry& entry) { entry.setTimes(given.access, given.modification); });
}

void FatVolume::setStatus(const Place& place, const filestat_FS& status) {
    changeEntry(itemAt(place).slot, [&](Entry& entry) { entry.setStatus(status); });
}

void FatVolume::requireRemovable(const Item& item) {
    if (item.slot.directory != kRoot) {
        const Entry dot = mStore->entryAt({item.slot.directory, 0, mStore->geometry.sectorOf(item.slot.directory)});
        require(!dot.isDots() || !dot.isReadOnly(), kNotPermitted);
    }
    require(!item.entry.isDirectory() || Directory(*mStore, directoryOf(item)).children().empty(), kNotEmpty);
    require(!isInUse(item), kBusy);
}

// The entry leaves the medium at once: after a power loss it must neither stand beside a new one of the same name, nor
// name the clusters that a commit has given back.
void FatVolume::removeItem(const Item& item) {
    mStore->commitPending();
    Directory(*mStore, item.slot.directory).erase(item);
    releaseClustersOf(item);
    mStore->writeBack();
}

// A folder that names no directory of its own owns no clusters: the ones that it names are another's, or none.
void FatVolume::releaseClustersOf(const Item& item) {
    if (!item.entry.isDirectory() || directoryOf(item) != kNoDirectory) {
        mStore->releaseChain(item.entry.first);
    }
}

void FatVolume::changeEntry(const Slot& slot, const std::function<void(Entry&)>& change) {
    Entry entry = mStore->entryAt(slot);
    change(entry);
    mStore->update(slot, entry);
    mStore->commitPoint();
}

}  // namespace fs::fat
