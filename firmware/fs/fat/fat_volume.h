// FAT12, FAT16 and FAT32 volumes (docs/fat-volumes.md).
#pragma once

#include <list>

#include "fs/fat/directory.h"
#include "fs/fat/file.h"

namespace fs::fat {

// Installs a volume, unmounted. Throws Failure.
void fatVolumeName(const VolumeDescriptor& descriptor);

// An EntryId is a directory's first cluster, or kRoot. Files have none: they are names in a directory.
class FatVolume final : public FsVolume {
public:
    explicit FatVolume(const VolumeDescriptor& descriptor);

    // fat_volume.cpp
    void mount() override;
    void unmount() override;
    void format(FormatDepth depth) override;
    void wipe() override;
    void makeReadOnly() override;
    bool maintain() override { return mDescriptor.device->maintain(); }
    void commit() override { mStore->commit(); }
    [[nodiscard]] bool isClean() const override { return mStore->isClean(); }
    [[nodiscard]] VolumeInfo info() override;

    // lookup.cpp
    [[nodiscard]] EntryId rootEntry() const override { return kRoot; }
    [[nodiscard]] std::optional<EntryId> parentOf(EntryId entry) override;
    [[nodiscard]] EntryId childOf(EntryId directory, std::string_view name) override;
    [[nodiscard]] std::string pathOf(EntryId entry) override;
    [[nodiscard]] std::string nameOfSerial(std::uint32_t serial) override;
    void testAccess(const Place& place, Permission permission) override;
    filestat_FS status(const Place& place, DirectorySize size) override;
    void changeDirectory(EntryId directory) override;
    bool isOpen(const Place& place) override;

    // handles.cpp
    std::unique_ptr<OpenObject> open(const Place& place, OpenFlags flags, std::uint16_t mode) override;
    std::unique_ptr<OpenObject> openDirectory(EntryId directory) override;
    void setLength(const Place& place, std::uint32_t length) override;

    // changes.cpp
    void makeDirectory(const Place& place, std::uint16_t mode) override;
    void remove(const Place& place) override;
    void removeUnlessOpen(const Place& place) override { remove(place); }
    void removeDirectory(EntryId directory) override;
    void removeTree(EntryId top) override;
    void rename(const Place& from, const Place& to) override;
    void setMode(const Place& place, std::uint16_t mode) override;
    void setTimes(const Place& place, std::optional<FileTimes> times) override;
    void setStatus(const Place& place, const filestat_FS& status) override;
    void link(const Place&, const Place&) override { fail(kNotPermitted); }

private:
    class Handle;
    class Listing;

    // Nothing for the root, which has no entry.
    [[nodiscard]] std::optional<Item> lookUp(const Place& place);
    [[nodiscard]] Item itemAt(const Place& place);
    [[nodiscard]] Item ownItem(Cluster directory);
    [[nodiscard]] Cluster idOf(const Entry& entry) const { return Directory::idOf(entry, mStore->geometry); }
    // The directory that a folder's item names, or kNoDirectory where that is its own directory or one above it.
    [[nodiscard]] Cluster directoryOf(const Item& item);
    // The directory and all above it, without the root.
    [[nodiscard]] std::vector<Cluster> ancestry(Cluster directory);
    [[nodiscard]] filestat_FS statusOf(const Entry& entry) const;

    std::unique_ptr<OpenObject> openItem(const Item& item, OpenFlags flags);
    [[nodiscard]] std::shared_ptr<File> findOpen(const Slot& slot);
    [[nodiscard]] std::shared_ptr<File> fileAt(const Slot& slot);
    [[nodiscard]] bool isInUse(const Item& item);
    void releaseClustersOf(const Item& item);

    void requireRemovable(const Item& item);
    void removeItem(const Item& item);
    // The directory sectors changed so far survive a power loss before any later write does.
    void changeEntry(const Slot& slot, const std::function<void(Entry&)>& change);

    VolumeDescriptor mDescriptor;
    Preselection mPreselection;
    Medium mMedium;
    std::unique_ptr<Store> mStore;  // while mounted
    std::list<std::weak_ptr<File>> mFiles;
    std::list<Cluster> mListed;  // once for each open listing
};

}  // namespace fs::fat
