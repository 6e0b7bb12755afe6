// The system's own file-system format, on any device of rewritable sectors. The tables are copied on write and take
// effect together at a commit, so a power loss leaves either the last commit or the one that was under way.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fs/flash_volume/directory_tree.h"
#include "fs/volume/volume.h"

namespace fs::fvol {

class Handle;

struct VolumeDescriptor {
    std::shared_ptr<SectorDevice> device;
    std::string name;
    FsLockRecord* lock = nullptr;  // the device's, if it has one
    std::uint32_t numberHint = 0;
    std::uint32_t firstSector = 0;
    std::uint32_t sectorCount = 0;
    std::uint32_t sectorSize = 0;
    std::uint32_t eraseUnit = 0;  // if given, the size of a block
    std::optional<std::uint32_t> dataCacheKiB = {};
    std::optional<NameIndexOptions> nameIndexes = {};
    bool readOnly = false;
    bool writeThrough = false;  // every change is committed at once
    bool keepAccessTimes = true;
    bool keepModificationTimes = true;
};

// Installs a flash volume, unmounted. Fails with kInvalid for a bad descriptor, with kNoSpace for a device that is too
// small, and with kExists when the name is taken.
void fvolVolumeName(const VolumeDescriptor& descriptor);

class FlashVolume final : public FsVolume {
public:
    explicit FlashVolume(const VolumeDescriptor& descriptor);

    // flash_volume.cpp
    void mount() override;
    void unmount() override;
    void format(FormatDepth depth) override;
    void wipe() override;
    void makeReadOnly() override;
    bool maintain() override;
    void commit() override;
    [[nodiscard]] bool isClean() const override;
    [[nodiscard]] VolumeInfo info() override;

    // lookup.cpp
    [[nodiscard]] EntryId rootEntry() const override { return kRootEntry; }
    [[nodiscard]] std::optional<EntryId> parentOf(EntryId entry) override;
    [[nodiscard]] EntryId childOf(EntryId directory, std::string_view name) override;
    [[nodiscard]] std::string pathOf(EntryId entry) override;
    [[nodiscard]] std::string nameOfSerial(std::uint32_t serial) override;
    [[nodiscard]] bool hasEntryNamed(std::string_view name) override;
    void testAccess(const Place& place, Permission wanted) override;
    filestat_FS status(const Place& place, DirectorySize size) override;
    void changeDirectory(EntryId directory) override;
    bool isOpen(const Place& place) override;

    // creation.cpp
    std::unique_ptr<OpenObject> open(const Place& place, OpenFlags flags, std::uint16_t mode) override;
    std::unique_ptr<OpenObject> openDirectory(EntryId entry) override;
    void makeDirectory(const Place& place, std::uint16_t mode) override;
    void link(const Place& file, const Place& newName) override;

    // removal.cpp
    void remove(const Place& place) override;
    void removeDirectory(EntryId directory) override;
    void removeUnlessOpen(const Place& place) override;
    void removeTree(EntryId directory) override;
    void rename(const Place& from, const Place& to) override;
    void sortDirectory(EntryId directory, const NameOrder& before) override;

    // attributes.cpp
    void setMode(const Place& place, std::uint16_t mode) override;
    void setOwner(const Place& place, Identity identity) override;
    void setTimes(const Place& place, std::optional<FileTimes> times) override;
    void setStatus(const Place& place, const filestat_FS& status) override;
    void setLength(const Place& place, std::uint32_t length) override;
    std::uint32_t changeAttributes(const Place& place, std::uint32_t bits, std::uint32_t mask) override;

private:
    friend class Handle;
    friend class File;
    friend class Listing;

    static void requirePermission(const FileRecord& record, unsigned wanted);
    static void requireOwner(const FileRecord& record);

    [[nodiscard]] std::unique_ptr<Store> makeStore() const;

    std::optional<Node> find(const Place& place, unsigned wantedOfDirectory = kMaySearch);
    Node findExisting(const Place& place, unsigned wantedOfDirectory = kMaySearch);
    std::string_view nameOf(EntryId id, const DirectoryEntry& entry);
    [[nodiscard]] bool isEntryOpen(EntryId id) const;

    std::unique_ptr<OpenObject> openExisting(const Node& node, OpenFlags flags);
    void prepareNewName(const Place& place, std::uint32_t freeBlocks);
    EntryId create(const Place& place, std::uint8_t type, std::uint16_t mode);

    void removeNode(const Node& node);
    void checkRemoval(const Node& node, PageBudget& budget);
    void unlink(EntryId id);
    void detach(EntryId id);
    void checkReplacement(const Node& moved, const Node& target, PageBudget& budget);

    template <typename Change>
    void changeRecord(const Place& place, Change change);
    void touch(RecordId id);

    VolumeDescriptor mDescriptor;
    Geometry mGeometry;

    // While the volume is mounted.
    std::unique_ptr<Store> mStore;
    std::unique_ptr<DirectoryTree> mTree;
    std::vector<Handle*> mHandles;
};

}  // namespace fs::fvol
