// Finding the entries of a flash volume, and telling about them.
#include <algorithm>

#include "fs/flash_volume/flash_volume.h"
#include "fs/flash_volume/handle.h"

namespace fs::fvol {

std::optional<EntryId> FlashVolume::parentOf(EntryId entry) {
    return entry == kRootEntry ? std::nullopt : std::optional(mStore->entries.get(entry).parent);
}

EntryId FlashVolume::childOf(EntryId directory, std::string_view name) {
    // Needs search permission on the directory, and fails with kNoEntry for an unknown name.
    return findExisting({directory, name}).id;
}

std::string FlashVolume::pathOf(EntryId entry) {
    require(entry != kNone, kInvalid);
    std::string path;
    // The walk goes upwards, so each level is put in front of the path so far: b, then its parent
    // a, then the root under the volume's name V, give /V/a/b.
    mTree->forEachUpToRoot(entry, [&](EntryId id, const DirectoryEntry& level) {
        path.insert(0, nameOf(id, level)).insert(0, 1, '/');
        return true;
    });
    return path;
}

std::string FlashVolume::nameOfSerial(std::uint32_t serial) {
    std::string found;
    mStore->entries.forEach([&](EntryId id, const DirectoryEntry& entry) {
        // Only the stored serial is masked, so the caller passes one that is already within
        // kSerialMask. The first match wins where several links share a record; the walk still
        // runs to its end.
        if (found.empty() && (mStore->records.get(entry.record).serial & kSerialMask) == serial) {
            found = nameOf(id, entry);
        }
    });
    require(!found.empty(), kNoEntry);
    return found;
}

bool FlashVolume::hasEntryNamed(std::string_view name) {
    bool found = false;
    mStore->entries.forEach(
        [&](EntryId id, const DirectoryEntry& entry) { found = found || nameOf(id, entry) == name; });
    return found;
}

void FlashVolume::testAccess(const Place& place, Permission wanted) {
    requirePermission(findExisting(place).record, wanted);
}

filestat_FS FlashVolume::status(const Place& place, DirectorySize size) {
    const Node node = findExisting(place);
    const FileRecord& record = node.record;
    // A record supplies no change time of its own here, so the modification time stands in for it.
    filestat_FS status{.device = number(),
                       .serial = record.serial,
                       .links = record.links,
                       .accessTime = record.accessTime,
                       .modificationTime = record.modificationTime,
                       .changeTime = record.modificationTime,
                       .mode = record.mode,
                       .owner = record.owner,
                       .group = record.group};
    if (node.isDirectory()) {
        status.mode |= kModeDirectory;
        // Summing up the files below takes a walk through the tree, so it is done only on request;
        // otherwise a directory reports 0.
        status.size = size == DirectorySize::AllFilesBelow ? mTree->sizeOfFilesBelow(node) : 0;
    } else {
        status.size = record.size(mStore->geometry());
    }
    if (!mDescriptor.keepAccessTimes) {
        status.mode |= kModeNoTimeStamps;
    }
    return status;
}

void FlashVolume::changeDirectory(EntryId directory) {
    const Node node = mTree->node(directory);
    require(node.isDirectory(), kNotADirectory);
    // The directory itself must be searchable. Looking it up by entry id has checked no
    // permission.
    requirePermission(node.record, kMaySearch);
    FsSaveCWD({number(), directory});
}

bool FlashVolume::isOpen(const Place& place) {
    // A missing name counts as not open, but the lookup can still fail, for instance with
    // kAccessDenied.
    const std::optional<Node> node = find(place);
    return node && isEntryOpen(node->id);
}

// There is no privileged identity, and whatever others may do the owner may do too.
void FlashVolume::requirePermission(const FileRecord& record, unsigned wanted) {
    constexpr unsigned kGroupShift = 3;
    constexpr unsigned kOwnerShift = 6;
    const Identity caller = FsGetId();
    // The rights for others sit in the lowest three bits, and those of group and owner are shifted
    // down onto them. With mode 0640 the owner gets 6, a group member 4 and others 0. Higher bits
    // are left over from the shifts, so wanted must keep to the lowest three.
    unsigned granted = record.mode;
    granted |= caller.group == record.group ? record.mode >> kGroupShift : 0;
    granted |= caller.owner == record.owner ? record.mode >> kOwnerShift : 0;
    require((granted & wanted) == wanted, kAccessDenied);
}

void FlashVolume::requireOwner(const FileRecord& record) {
    require(FsGetId().owner == record.owner, kNotPermitted);
}

std::optional<Node> FlashVolume::find(const Place& place, unsigned wantedOfDirectory) {
    const Node start = mTree->node(place.entry);
    // Without a name the place is the entry itself, which may be a file, and no permission is
    // asked for.
    if (place.name.empty()) {
        return start;
    }
    require(start.isDirectory(), kNotADirectory);
    requirePermission(start.record, wantedOfDirectory);
    const std::optional<EntryId> id = mTree->search(start, place.name);
    if (!id) {
        // Only a missing name gives an empty result; a wrong kind of entry or a lack of permission
        // fails. Callers that are about to create a name can tell these apart.
        return std::nullopt;
    }
    const Node found = mTree->node(*id);
    // A trailing slash asks for a directory, so a file named that way is refused.
    require(found.isDirectory() || !place.trailingSlash, kInvalid);
    return found;
}

Node FlashVolume::findExisting(const Place& place, unsigned wantedOfDirectory) {
    const std::optional<Node> node = find(place, wantedOfDirectory);
    require(node.has_value(), kNoEntry);
    return *node;
}

std::string_view FlashVolume::nameOf(EntryId id, const DirectoryEntry& entry) {
    // The root goes by the volume's name instead of one from the name store.
    return id == kRootEntry ? std::string_view(name()) : mStore->names.nameOf(entry);
}

bool FlashVolume::isEntryOpen(EntryId id) const {
    // Compares entries, not records: a file that is open under another link does not make this one
    // open.
    return std::ranges::any_of(mHandles, [id](const Handle* handle) { return handle->entry() == id; });
}

}  // namespace fs::fvol
