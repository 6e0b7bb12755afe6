/*
 * Maps entry positions to sectors by following a directory's cluster chain, and does its reading,
 * searching, growing, adding and erasing through that mapping. Reading gathers long-name parts
 * until the short entry they belong to turns up. To add an entry, a caller first gets a position
 * from makeRoom and hands it to add, which writes only to slots that exist. The object remembers
 * how far it has followed the chain, and all its methods share that place.
 */
#include "fs/fat/directory.h"

#include <queue>
#include <set>
#include <utility>

namespace fs::fat {

Directory::Directory(Store& store, Cluster id)
    : mStore(store), mId(id), mFirst(id == kRoot ? store.geometry.rootCluster : id), mCluster(mFirst) {}

// Forward walks go on from the remembered cluster, and only a smaller cluster index restarts at
// the first. With 16 entries a sector and 4 sectors a cluster, position 150 has index 2 and
// remainder 22, so it lies in the second sector of the third cluster.
std::optional<Slot> Directory::slotAt(std::uint32_t position) {
    const Geometry& geometry = mStore.geometry;
    const std::uint32_t perSector = geometry.sectorSize / kEntrySize;
    if (position >= (isFixedRoot() ? geometry.rootSectors() * perSector : kMostEntries)) {
        return std::nullopt;
    }
    if (isFixedRoot()) {
        return Slot{mId, position, geometry.firstRootSector() + position / perSector};
    }
    if (!geometry.isCluster(mFirst)) {
        return std::nullopt;
    }
    const std::uint32_t index = position / entriesPerCluster();
    if (index < mClusterIndex) {
        mCluster = mFirst;
        mClusterIndex = 0;
    }
    for (; mClusterIndex < index; ++mClusterIndex) {
        const std::uint32_t next = mStore.table.get(mCluster);
        // mCluster stays on the last valid cluster here, which is where makeRoom then extends the
        // chain.
        if (!geometry.isCluster(next)) {
            return std::nullopt;
        }
        mCluster = next;
    }
    return Slot{mId, position, geometry.sectorOf(mCluster) + position % entriesPerCluster() / perSector};
}

std::optional<Item> Directory::next(std::uint32_t& position) {
    LongName longName;
    while (const std::optional<Slot> slot = slotAt(position)) {
        const cc::ByteView bytes = mStore.view(*slot);
        if (bytes[0] == kEndMark) {
            return std::nullopt;
        }
        ++position;
        const Entry entry = Entry::decode(bytes);
        // Parts that stand before a free entry or a label belong to nothing, and must not attach
        // to a later short entry.
        if (entry.isFree(mStore.geometry) || entry.isLabel()) {
            longName.clear();
        } else if (entry.isLongNamePart()) {
            longName.add(bytes);
        } else {
            // Parts that do not fit the entry count as 0, so the item then covers one slot and
            // shows its short name.
            const std::uint32_t parts = longName.partsFor(entry);
            return Item{*slot, entry, parts + 1,
                        parts != 0 ? longName.text() : displayForm(entry.name, entry.caseBits)};
        }
    }
    return std::nullopt;
}

std::vector<Item> Directory::children() {
    std::vector<Item> items;
    for (std::uint32_t position = 0; std::optional<Item> item = next(position);) {
        if (!item->entry.isDots()) {
            items.push_back(std::move(*item));
        }
    }
    return items;
}

std::optional<Item> Directory::find(const Name& name) {
    for (std::uint32_t position = 0; std::optional<Item> item = next(position);) {
        // A name that needs the long form has only a made-up short name, which could match an
        // unrelated file, so then the text alone decides.
        if ((!name.needsLong && item->entry.name == name.shortName) || equalIgnoringCase(item->name, name.text)) {
            return item;
        }
    }
    return std::nullopt;
}

// An ordinary entry that names the root's cluster gives kNoDirectory, so no subdirectory can pass
// for the root. Dot entries may name the root either by 0 or by its cluster.
Cluster Directory::idOf(const Entry& entry, const Geometry& geometry) {
    if (entry.isDots() && (entry.first == 0 || entry.first == geometry.rootCluster)) {
        return kRoot;
    }
    return geometry.isCluster(entry.first) && entry.first != geometry.rootCluster ? entry.first : kNoDirectory;
}

// The free run is [start, end), and a used entry moves start up to end. For 3 slots in used, free,
// used, free, free, free, start goes to 1, then 3, and 3 is returned when end reaches 6.
std::uint32_t Directory::makeRoom(std::uint32_t slots) {
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    bool isPastEnd = false;  // where whatever lies is free
    while (const std::optional<Slot> slot = slotAt(end)) {
        ++end;
        const Entry entry = mStore.entryAt(*slot);
        isPastEnd = isPastEnd || entry.name[0] == kEndMark;
        start = isPastEnd || entry.isFree(mStore.geometry) ? start : end;
        if (end - start == slots) {
            return start;
        }
    }
    require(isFixedRoot() || mStore.geometry.isCluster(mFirst), kInconsistent);
    require(!isFixedRoot() && start + slots <= kMostEntries, kNoSpace);
    // A free run at the tail counts towards the need. With end 64, start 62 and 5 slots, 3 entries
    // are missing, which takes one cluster if it holds 64.
    const std::uint32_t clusters = divideRoundingUp(start + slots - end, entriesPerCluster());
    // Checked before the first allocation, so that a full volume does not leave the directory
    // partly grown.
    require(clusters <= mStore.table.freeCount() + mStore.table.releasedCount(), kNoSpace);
    // The walk also stops at a damaged link, and only a proper end of chain may be extended.
    require(mStore.table.get(mCluster) == kEndOfChain, kInconsistent);
    for (Cluster last = mCluster, count = 0; count < clusters; ++count) {
        const Cluster added = mStore.allocate();
        mStore.startDirectoryCluster(added, {});
        // The cluster is started before the chain points to it. The exchange passes the previous
        // last cluster to set and makes the new one last for the next round.
        mStore.table.set(std::exchange(last, added), added);
    }
    return start;
}

Slot Directory::add(std::uint32_t position, Name name, Entry entry) {
    // This has to come before the parts are written, since each of them stores the checksum of the
    // final short name.
    if (name.needsLong) {
        makeUnique(name.shortName);
    }
    mStore.table.beginChange();
    bool coversEnd = false;
    // The highest part goes first, so that part 1 ends up directly before the short entry, as
    // LongName::add expects.
    for (std::uint32_t part = name.slots() - 1; part != 0; --part) {
        const cc::ByteSpan bytes = mStore.change(existingSlot(position++));
        // Must be read before the part overwrites the byte.
        coversEnd = coversEnd || bytes[0] == kEndMark;
        encodeLongNamePart(bytes, name, part);
    }
    entry.name = name.shortName;
    entry.caseBits = static_cast<std::uint8_t>((entry.caseBits & ~kCaseBits) | name.caseBits);
    const Slot slot = existingSlot(position);
    coversEnd = coversEnd || mStore.view(slot)[0] == kEndMark;
    mStore.update(slot, entry);
    // The directory now ends after the new entry, whatever another system left beyond the old end.
    if (const std::optional<Slot> after = slotAt(position + 1);
        coversEnd && after && mStore.view(*after)[0] != kEndMark) {
        mStore.change(*after)[0] = kEndMark;
    }
    return slot;
}

void Directory::erase(std::uint32_t position, std::uint32_t slots) {
    mStore.table.beginChange();
    for (std::uint32_t i = 0; i < slots; ++i) {
        mStore.change(existingSlot(position + i))[0] = kDeletedMark;
    }
}

Slot Directory::existingSlot(std::uint32_t position) {
    const std::optional<Slot> slot = slotAt(position);
    if (!slot) {
        fail(kInconsistent);
    }
    return *slot;
}

void Directory::makeUnique(ShortName& name) {
    std::set<ShortName> taken;
    for (std::uint32_t position = 0; const std::optional<Item> item = next(position);) {
        taken.insert(item->entry.name);
    }
    // Tails 02 to 99 replace the seventh and eighth characters, each overwriting the one before. A
    // name that is not taken stays as it is, and random names follow once the tails run out.
    for (unsigned tail = 2; tail < 100 && taken.contains(name); ++tail) {
        name[6] = static_cast<std::uint8_t>('0' + tail / 10);
        name[7] = static_cast<std::uint8_t>('0' + tail % 10);
    }
    while (taken.contains(name)) {
        name = randomShortName();
    }
}

// Changes the entry in memory only, so the caller must still store it, as renew does with update.
// Both dot entries copy its attributes and dates.
void giveNewDirectory(Store& store, Entry& entry, Cluster parent) {
    entry.first = store.allocate();
    const Entry dots[] = {entry.withDots(1, entry.first), entry.withDots(2, parent)};
    store.startDirectoryCluster(entry.first, dots);
}

void forEachBelow(Store& store, Cluster top, const std::function<bool(const Item&)>& visit) {
    // These are never entered: the seeded ids make the insert below fail, as does any directory
    // that was already queued.
    std::set<Cluster> seen{kRoot, kNoDirectory, top};
    for (std::queue<Cluster> waiting({top}); !waiting.empty(); waiting.pop()) {
        for (const Item& item : Directory(store, waiting.front()).children()) {
            if (!visit(item)) {
                return;
            }
            const Cluster id = Directory::idOf(item.entry, store.geometry);
            if (item.isSubdirectory() && seen.insert(id).second) {
                waiting.push(id);
            }
        }
    }
}

}  // namespace fs::fat
