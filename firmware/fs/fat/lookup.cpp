// Finding and describing entries.
#include <set>

#include "fs/fat/fat_volume.h"

namespace fs::fat {

// Takes the parent from the second entry of the directory, normally "..". If that is missing or
// unusable, it searches the tree from the root for the subdirectory whose first cluster is this
// one. The root has no parent and gives nullopt.
std::optional<EntryId> FatVolume::parentOf(EntryId entry) {
    if (entry == kRoot) {
        return std::nullopt;
    }
    require(entry != kNoDirectory, kInconsistent);
    std::uint32_t position = 1;
    const std::optional<Item> dots = Directory(*mStore, entry).next(position);
    if (dots && dots->entry.isDirectory() && dots->name == u".." && idOf(dots->entry) != kNoDirectory) {
        return idOf(dots->entry);
    }
    std::optional<EntryId> parent;
    forEachBelow(*mStore, kRoot, [&](const Item& item) {
        parent = item.isSubdirectory() && item.entry.first == entry ? std::optional(item.slot.directory) : parent;
        // Returning false stops the walk, so the first match stands.
        return !parent;
    });
    require(parent.has_value(), kBadAddress);
    return parent;
}

EntryId FatVolume::childOf(EntryId directory, std::string_view name) {
    const Item item = itemAt({directory, name});
    require(item.entry.isDirectory(), kNotADirectory);
    return directoryOf(item);
}

Cluster FatVolume::directoryOf(const Item& item) {
    const Cluster id = idOf(item.entry);
    // A directory that leads back to itself or to one of its ancestors would close a circle, so it
    // counts as no directory.
    if (id == item.slot.directory || std::ranges::count(ancestry(item.slot.directory), id) != 0) {
        return kNoDirectory;
    }
    return id;
}

std::string FatVolume::pathOf(EntryId entry) {
    std::string path;
    // ancestry() runs upwards from the entry, so each name goes in front: for C in B in the root,
    // the path is "/C" first and then "/B/C".
    for (const Cluster directory : ancestry(entry)) {
        path.insert(0, "/" + ownItem(directory).text());
    }
    return "/" + name() + path;
}

std::string FatVolume::nameOfSerial(std::uint32_t serial) {
    require(mStore->geometry.isCluster(serial & 0xFFFF), kNoEntry);
    std::string found;
    forEachBelow(*mStore, kRoot, [&](const Item& item) {
        found = item.entry.status().serial == (serial & kSerialMask) ? item.text() : "";
        return found.empty();
    });
    require(!found.empty(), kNoEntry);
    return found;
}

void FatVolume::testAccess(const Place& place, Permission permission) {
    const std::optional<Item> item = lookUp(place);
    require(!item || (permission & kMayWrite) == 0 || !item->entry.isReadOnly(), kReadOnly);
}

filestat_FS FatVolume::status(const Place& place, DirectorySize size) {
    const std::optional<Item> item = lookUp(place);
    const Entry entry = item ? item->entry : Entry{.attributes = kDirectory};
    filestat_FS result = statusOf(entry);
    // Without an item this is the root, which no entry describes: the volume's number serves as
    // its serial, and just the mode is kept from the made-up entry.
    if (!item) {
        result = {.device = number(), .serial = number(), .links = 1, .accessTime = clockSeconds, .mode = result.mode};
    }
    if (entry.isDirectory() && size == DirectorySize::AllFilesBelow) {
        forEachBelow(*mStore, idOf(entry), [&](const Item& below) {
            result.size += below.entry.isDirectory() ? 0 : below.entry.size;
            return true;
        });
    }
    return result;
}

void FatVolume::changeDirectory(EntryId directory) {
    FsSaveCWD({number(), directory});
}

bool FatVolume::isOpen(const Place& place) {
    std::optional<Item> item;
    // errorOf() turns a failed lookup into a code for the latch; item then stays empty and the
    // answer is false.
    const int error = errorOf([&] { item = lookUp(place); });
    latch().record(error);
    return item && (findOpen(item->slot) || (item->isSubdirectory() && std::ranges::count(mListed, item->entry.first)));
}

// Gives nullopt for the root alone; a name that is not found fails with kNoEntry. An empty name
// stands for the directory itself.
std::optional<Item> FatVolume::lookUp(const Place& place) {
    if (place.name.empty()) {
        return place.entry == kRoot ? std::nullopt : std::optional(ownItem(place.entry));
    }
    std::optional<Item> item = Directory(*mStore, place.entry).find(Name::of(place.name));
    require(item.has_value(), kNoEntry);
    require(!place.trailingSlash || (item && item->entry.isDirectory()), kInvalid);
    return item;
}

Item FatVolume::itemAt(const Place& place) {
    std::optional<Item> item = lookUp(place);
    if (!item) {
        fail(kNoEntry);
    }
    return std::move(*item);
}

// The entry of a directory lies in its parent, so the parent's children are searched for the one
// with this first cluster.
Item FatVolume::ownItem(Cluster directory) {
    for (Item& item : Directory(*mStore, parentOf(directory).value_or(kRoot)).children()) {
        if (item.isSubdirectory() && item.entry.first == directory) {
            return std::move(item);
        }
    }
    fail(kNoEntry);
}

std::vector<Cluster> FatVolume::ancestry(Cluster directory) {
    std::vector<Cluster> chain;
    for (std::set<Cluster> seen; directory != kRoot; directory = parentOf(directory).value_or(kRoot)) {
        // On a damaged volume the parents can form a circle; meeting a cluster twice fails with
        // kInconsistent instead of looping forever.
        require(seen.insert(directory).second, kInconsistent);
        chain.push_back(directory);
    }
    return chain;
}

filestat_FS FatVolume::statusOf(const Entry& entry) const {
    filestat_FS result = entry.status();
    result.device = number();
    result.mode |= mDescriptor.keepsAccessDates ? 0 : kModeNoTimeStamps;
    return result;
}

std::shared_ptr<File> FatVolume::findOpen(const Slot& slot) {
    // Expired files go first, so that lock() below finds an object in each one that is left.
    std::erase_if(mFiles, [](const auto& file) { return file.expired(); });
    const auto found = std::ranges::find(mFiles, slot, [](const auto& file) { return file.lock()->slot; });
    return found != mFiles.end() ? found->lock() : nullptr;
}

bool FatVolume::isInUse(const Item& item) {
    if (!item.entry.isDirectory()) {
        return findOpen(item.slot) != nullptr;
    }
    const Cluster id = idOf(item.entry);
    // A directory has no File: it is in use while a listing is open on it or a task has it as its
    // current directory.
    return std::ranges::count(mListed, id) != 0 || FsIsCwdOfAnyTask({number(), id});
}

}  // namespace fs::fat
