// The part that all kinds of volume share, and what each kind must supply.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fs/port/lock.h"
#include "fs/volume/path_owner.h"
#include "fs/volume/sector_device.h"

struct file_FS;

namespace fs {

enum class VolumeKind : std::uint8_t { Fat = 2, Flash = 6 };

// The bits of a serial number that tell a file from all others on its volume.
constexpr std::uint32_t kSerialMask = 0xFFFFF;

struct VolumeInfo {
    VolumeKind kind = VolumeKind::Flash;
    std::uint32_t unitBytes = 0;   // a flash volume's block, a FAT volume's sector
    std::uint32_t blockBytes = 0;  // the unit of allocation
    std::uint32_t totalBlocks = 0;
    std::uint32_t freeBlocks = 0;
    std::uint32_t availableBlocks = 0;  // what files can take before the volume must commit
    std::uint32_t commitCount = 0;
    std::uint32_t tableSectors = 0;
    std::uint32_t cacheUnits = 0;
    std::uint32_t cacheHitPercent = 0;
    DriverStatistics driver;
};

// Every member function but the plain getters needs the volume's lock, and throws Failure when it fails.
class FsVolume : public PathOwner {
public:
    // Each kind of volume numbers the locks that it makes itself, from 0 to one below this and round again.
    static constexpr unsigned kLockNumbers = 10000;

    [[nodiscard]] const std::string& name() const { return mName; }
    [[nodiscard]] VolumeKind kind() const { return mKind; }
    [[nodiscard]] std::uint32_t number() const { return mNumber; }
    [[nodiscard]] FsLockRecord& lock() { return mLock; }
    [[nodiscard]] bool isReadOnly() const { return mReadOnly; }

    // Once set, every access but closing and mounting fails with it.
    [[nodiscard]] ErrorLatch& latch() { return mLatch; }

    // Fails with kInvalid when the medium is not formatted. A mount that fails leaves nothing set up.
    virtual void mount() = 0;

    // Gives up what mount() set up. The open objects are gone by then.
    virtual void unmount() = 0;

    // Of an unmounted volume, which stays so.
    virtual void format(FormatDepth depth) = 0;

    // Of an unmounted volume: leaves the medium unformatted.
    virtual void wipe() = 0;

    // From now on nothing is written.
    virtual void makeReadOnly() { mReadOnly = true; }

    // One step of the device's background work. False when there is nothing to do.
    virtual bool maintain() = 0;

    // The rest is for a mounted volume.
    virtual void commit() = 0;
    [[nodiscard]] virtual bool isClean() const = 0;
    [[nodiscard]] virtual VolumeInfo info() = 0;

    // The steps of a walk along a path. The volume's root has no parent.
    [[nodiscard]] virtual EntryId rootEntry() const = 0;
    [[nodiscard]] virtual std::optional<EntryId> parentOf(EntryId entry) = 0;
    [[nodiscard]] virtual EntryId childOf(EntryId directory, std::string_view name) = 0;

    // "/volume/directory/name".
    [[nodiscard]] virtual std::string pathOf(EntryId entry) = 0;

    // The name of the entry whose serial number has these bits under kSerialMask.
    [[nodiscard]] virtual std::string nameOfSerial(std::uint32_t serial) = 0;
    [[nodiscard]] virtual bool hasEntryNamed(std::string_view /*name*/) { return false; }

    // The handles that are open on the volume.
    void attach(file_FS& file) { mOpenFiles.push_back(&file); }
    void detach(file_FS& file) { std::erase(mOpenFiles, &file); }

protected:
    // Without a lock to share with its device, the volume makes one, named by `lockName`.
    FsVolume(std::string_view name, VolumeKind kind, bool readOnly, FsLockRecord* sharedLock,
             std::string (*lockName)());

private:
    friend class VolumeAccess;
    friend class VolumeTable;

    std::string mName;
    VolumeKind mKind;
    std::uint32_t mNumber = 0;
    std::unique_ptr<OwnedLock> mOwnLock;
    FsLockRecord& mLock;
    std::atomic<bool> mReadOnly;
    std::atomic<bool> mBusy = false;  // being mounted or formatted
    ErrorLatch mLatch;
    std::vector<file_FS*> mOpenFiles;
};

enum class Access {
    Read,     // fails while the volume is busy or has a latched error
    Write,    // fails on a read-only volume too
    Mount,    // fails only while the volume is busy
    Release,  // never fails
};

// Holds a volume's lock, and keeps the volume alive until it has given the lock back.
class [[nodiscard]] VolumeAccess {
public:
    VolumeAccess() = default;
    VolumeAccess(std::shared_ptr<FsVolume> volume, Access access);
    VolumeAccess(VolumeAccess&&) = default;
    VolumeAccess& operator=(VolumeAccess&& other) noexcept;
    ~VolumeAccess();

    [[nodiscard]] const std::shared_ptr<FsVolume>& volume() const { return mVolume; }
    FsVolume* operator->() const { return mVolume.get(); }

    // Runs the action, and lets the volume (if one is held) latch its failure.
    template <typename Action>
    decltype(auto) run(Action&& action) const {
        return mVolume ? mVolume->latch().watch(action) : action();
    }

private:
    std::shared_ptr<FsVolume> mVolume;
};

}  // namespace fs
