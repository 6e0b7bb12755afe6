// The installed and the mounted volumes, and the modules. Operations take the root lock themselves and throw Failure;
// a caller that needs an answer to stay true holds the lock around the call.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "fs/volume/module.h"
#include "fs/volume/volume.h"

namespace fs {

class VolumeTable {
public:
    using Volumes = std::vector<std::shared_ptr<FsVolume>>;

    [[nodiscard]] FsLockRecord& rootLock() { return mRootLock; }

    // Modules are asked in the order in which they were added, and are never taken out.
    void addModule(Module& module);
    [[nodiscard]] PathOwner* findDevice(std::string_view name);

    // Fails with kExists when the name is taken. The hint makes a volume's number the same at every boot.
    void install(const std::shared_ptr<FsVolume>& volume, std::uint32_t numberHint);

    void mount(std::string_view name);
    void unmount(std::string_view name);
    void format(std::string_view name, FormatDepth depth);

    // Takes a volume out without writing to it again.
    void remove(std::string_view name);

    // Takes an unmounted volume out, and leaves its medium unformatted.
    void uninstall(std::string_view name);

    // Null when there is none.
    [[nodiscard]] std::shared_ptr<FsVolume> FsFindVolume(std::string_view name);
    [[nodiscard]] std::shared_ptr<FsVolume> findMounted(std::string_view name);
    [[nodiscard]] std::shared_ptr<FsVolume> findMounted(std::uint32_t number);

    [[nodiscard]] Volumes installed();  // the newest first
    [[nodiscard]] Volumes mounted();    // in the order of mounting

private:
    std::shared_ptr<FsVolume> requireInstalled(std::string_view name);
    [[nodiscard]] bool isMounted(const std::shared_ptr<FsVolume>& volume) const;
    [[nodiscard]] std::uint32_t FsVolumeNumber(std::uint32_t hint) const;
    std::shared_ptr<FsVolume> claimUnmounted(std::string_view name, int errorIfMounted);
    template <typename Action>
    void runClaimed(const std::shared_ptr<FsVolume>& volume, Action&& action, bool mountsIt);
    void FsUnmount(const std::shared_ptr<FsVolume>& volume);
    void FsDropVolume(const std::shared_ptr<FsVolume>& volume);

    OwnedLock mRootLock{"fsys sem"};
    std::vector<Module*> mModules;
    Volumes mInstalled;
    Volumes mMounted;
};

// The one table of the system. The first call creates it, and needs the kernel.
[[nodiscard]] VolumeTable& volumeTable();

}  // namespace fs
