// Opening and creating the files and directories of a flash volume.
#include <algorithm>
#include <limits>

#include "fs/flash_volume/file.h"
#include "fs/flash_volume/flash_volume.h"
#include "fs/flash_volume/listing.h"

namespace fs::fvol {

std::unique_ptr<OpenObject> FlashVolume::open(const Place& place, OpenFlags flags, std::uint16_t mode) {
    if (const std::optional<Node> node = find(place)) {
        require(!flags.create || !flags.exclusive, kExists);
        return openExisting(*node, flags);
    }
    require(flags.create, kNoEntry);
    require(!place.trailingSlash, kInvalid);
    auto file = std::make_unique<File>(*this, mTree->node(create(place, DirectoryEntry::kFile, mode)), flags);
    file->markUncommitted();
    return file;
}

std::unique_ptr<OpenObject> FlashVolume::openDirectory(EntryId entry) {
    return openExisting(mTree->node(entry), {.read = true});
}

void FlashVolume::makeDirectory(const Place& place, std::uint16_t mode) {
    require(!find(place), kExists);
    create(place, DirectoryEntry::kDirectory, mode);
    mStore->commitLazily();
}

void FlashVolume::link(const Place& file, const Place& newName) {
    const Node node = findExisting(file);
    require(!node.isDirectory(), kNotPermitted);
    require(node.record.links < std::numeric_limits<std::uint8_t>::max(), kTooManyLinks);
    require(!find(newName), kExists);
    require(!newName.trailingSlash, kInvalid);
    prepareNewName(newName, kFreeBlocksForLink);

    mStore->records.update(node.entry.record, [](FileRecord& record) { ++record.links; });
    mTree->addEntry(newName.entry, DirectoryEntry::kFile, node.entry.record, newName.name);
    mStore->commitLazily();
}

std::unique_ptr<OpenObject> FlashVolume::openExisting(const Node& node, OpenFlags flags) {
    if (node.isDirectory()) {
        require(!flags.write, kIsADirectory);
        if (FsGetId().owner != node.record.owner) {
            requirePermission(node.record, kMayRead);
        }
        return std::make_unique<Listing>(*this, node);
    }

    const auto writesIt = [&](const Handle* other) { return other->record() == node.entry.record && other->writes(); };
    require(!flags.write || std::ranges::none_of(mHandles, writesIt), kAccessDenied);
    requirePermission(node.record, (flags.read ? kMayRead : 0) | (flags.write ? kMayWrite : 0));
    auto file = std::make_unique<File>(*this, node, flags);
    if (flags.truncate && flags.write) {
        file->truncateOnOpen();
    }
    return file;
}

// Makes every test that a new name can fail, so that nothing is left half made.
void FlashVolume::prepareNewName(const Place& place, std::uint32_t freeBlocks) {
    requirePermission(mTree->node(place.entry).record, kMayWrite);
    mStore->names.checkLength(place.name);
    require(mStore->entries.hasRoom() && mStore->records.hasRoom(), kNoSpace);
    mStore->ensure_min_free(freeBlocks);
}

EntryId FlashVolume::create(const Place& place, std::uint8_t type, std::uint16_t mode) {
    prepareNewName(place, kFreeBlocksForCreation);
    const RecordId record = mStore->records.insert(mStore->newRecord(mode));
    return mTree->addEntry(place.entry, type, record, place.name);
}

}  // namespace fs::fvol
