/*
 * Presents "/" as a directory whose entries come from the volume table. RootDirectory answers
 * requests on the path itself, and opening it makes a RootListing that steps through the mounted
 * volumes. Both get their status from root_stats. Where volumes are visited, the root lock is held
 * first and each volume's own lock is taken inside it.
 */
#include "fs/volume/root_directory.h"

#include <atomic>

#include "fs/volume/volume_table.h"

namespace fs {
namespace {

std::atomic<unsigned> openListings = 0;

// Read access makes this fail for a volume that is busy or has a latched error, and in root_stats
// one such volume fails the whole sum.
filestat_FS statusOfVolume(const std::shared_ptr<FsVolume>& volume, DirectorySize size) {
    const VolumeAccess access(volume, Access::Read);
    return access.run([&] { return volume->status({.entry = volume->rootEntry()}, size); });
}

filestat_FS root_stats(DirectorySize size) {
    filestat_FS status{.links = 1, .mode = kModeDirectory | kModePermissions};
    if (size == DirectorySize::AllFilesBelow) {
        const Locked locked(volumeTable().rootLock());
        for (const auto& volume : volumeTable().mounted()) {
            status.size += statusOfVolume(volume, size).size;
        }
    }
    return status;
}

class RootListing final : public OpenObject {
public:
    // The constructor and destructor keep openListings equal to the number of live listings, which
    // is what isOpen() relies on.
    RootListing() { ++openListings; }
    ~RootListing() override { --openListings; }

    [[nodiscard]] bool isDirectory() const override { return true; }
    filestat_FS status(DirectorySize size) override { return root_stats(size); }

    bool readEntry(dirent_FS& entry, filestat_FS* status) override {
        require(!mEnded, kNoEntry);
        const Locked locked(volumeTable().rootLock());
        const VolumeTable::Volumes mounted = volumeTable().mounted();
        // With two volumes, calls one and two give entries, call three returns false and call four
        // fails with kNoEntry. The end is final, even if a volume is mounted later.
        mEnded = mNext >= mounted.size();
        if (mEnded) {
            return false;
        }
        // The position advances before the status is read, so after a failure there the next call
        // goes on with the following volume.
        const auto& volume = mounted[mNext++];
        if (status != nullptr) {
            *status = statusOfVolume(volume, DirectorySize::Zero);
        }
        setEntryName(entry, volume->name());
        return true;
    }

private:
    std::size_t mNext = 0;
    bool mEnded = false;
};

class RootDirectory final : public PathOwner {
public:
    std::unique_ptr<OpenObject> open(const Place& place, OpenFlags flags, std::uint16_t /*mode*/) override {
        require(!flags.write && !flags.truncate, kReadOnly);
        return openDirectory(place.entry);
    }

    std::unique_ptr<OpenObject> openDirectory(EntryId) override { return std::make_unique<RootListing>(); }
    void testAccess(const Place&, Permission wanted) override { require(wanted == kMayExist, kInvalid); }
    filestat_FS status(const Place&, DirectorySize size) override { return root_stats(size); }
    void changeDirectory(EntryId) override { FsSaveCWD({}); }
    bool isOpen(const Place&) override { return openListings != 0; }
};

}  // namespace

PathOwner& rootDirectory() {
    static RootDirectory root;
    return root;
}

}  // namespace fs
