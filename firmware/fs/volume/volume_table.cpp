/*
 * Keeps the lists of installed and mounted volumes and moves volumes between their states. The
 * root lock guards the lists, and public methods call each other with it held, so it must allow
 * nesting. Mounting and formatting claim a volume as busy, work under its lock alone, then take
 * the root lock again to record the result. Unmounting and removal hold both locks to the end, the
 * root lock taken first.
 */
#include "fs/volume/volume_table.h"

#include <algorithm>
#include <utility>

#include "fs/volume/control_block.h"
#include "fs/volume/names.h"

namespace fs {
namespace {

constexpr std::uint32_t kHighestVolumeNumber = 254;

template <typename Key, typename Getter>
std::shared_ptr<FsVolume> findIn(const VolumeTable::Volumes& volumes, const Key& key, Getter getter) {
    const auto found = std::ranges::find(volumes, key, getter);
    return found != volumes.end() ? *found : nullptr;
}

// Lets a sequence of steps run to its end, and fail afterwards as its first failing step did.
class FirstError {
public:
    explicit FirstError(ErrorLatch& latch) : mLatch(latch) {}

    template <typename Step>
    void attempt(Step&& step) {
        // errorOf turns a failure into a number, so the next step still runs. If three steps give
        // 0, 5 and 28, failIfAny() throws 5.
        const int error = errorOf(step);
        mLatch.record(error);
        mError = mError != 0 ? mError : error;
    }

    void failIfAny() const { require(mError == 0, mError); }

private:
    ErrorLatch& mLatch;
    int mError = 0;
};

}  // namespace

VolumeTable& volumeTable() {
    // Never destroyed: tasks may use files for as long as the system runs.
    static auto& table = *new VolumeTable;
    return table;
}

void VolumeTable::addModule(Module& module) {
    const Locked locked(mRootLock);
    // Only the pointer is kept, so the module must live as long as the table may call it.
    mModules.push_back(&module);
}

PathOwner* VolumeTable::findDevice(std::string_view name) {
    const Locked locked(mRootLock);
    for (Module* module : mModules) {
        if (PathOwner* device = module->findDevice(name)) {
            return device;
        }
    }
    return nullptr;
}

void VolumeTable::install(const std::shared_ptr<FsVolume>& volume, std::uint32_t numberHint) {
    const Locked locked(mRootLock);
    require(!FsFindVolume(volume->name()), kExists);
    // Numbers run from 1 to 254, so this limit guarantees that the search in FsVolumeNumber finds
    // a free one.
    require(mInstalled.size() < kHighestVolumeNumber, kNoSpace);
    volume->mNumber = FsVolumeNumber(numberHint);
    mInstalled.insert(mInstalled.begin(), volume);
    for (Module* module : mModules) {
        module->volumeInstalled(volume->kind(), volume->name());
    }
}

void VolumeTable::mount(std::string_view name) {
    const auto volume = claimUnmounted(name, kExists);
    const auto mountIt = [&] {
        volume->latch().clear();
        volume->mount();
    };
    runClaimed(volume, mountIt, true);
}

void VolumeTable::format(std::string_view name, FormatDepth depth) {
    const auto volume = claimUnmounted(name, kInvalid);
    const auto formatIt = [&] {
        // runClaimed uses Release access, which checks neither read-only nor the latch, so both
        // are checked here.
        require(!volume->isReadOnly(), kReadOnly);
        volume->latch().failIfSet();
        volume->format(depth);
    };
    runClaimed(volume, formatIt, false);
}

void VolumeTable::unmount(std::string_view name) {
    const Locked locked(mRootLock);
    const auto volume = requireInstalled(name);
    require(isMounted(volume), kNoEntry);
    // Release access lets a volume with a latched error be unmounted too.
    const VolumeAccess access(volume, Access::Release);
    FsUnmount(volume);
}

void VolumeTable::remove(std::string_view name) {
    const Locked locked(mRootLock);
    const auto volume = requireInstalled(name);
    const VolumeAccess access(volume, Access::Release);
    FirstError outcome(volume->latch());
    // This comes first because FsUnmount commits only when the volume is not read-only.
    outcome.attempt([&] { volume->makeReadOnly(); });
    if (isMounted(volume)) {
        outcome.attempt([&] { require(volume->isClean(), kIoError); });
        outcome.attempt([&] { FsUnmount(volume); });
    }
    for (Module* module : mModules) {
        module->volumeRemoved(volume->kind(), volume->name());
    }
    FsDropVolume(volume);
    // The volume has left the table by now, even when this reports a failure.
    outcome.failIfAny();
}

void VolumeTable::uninstall(std::string_view name) {
    const Locked locked(mRootLock);
    const auto volume = requireInstalled(name);
    require(!isMounted(volume), kBusy);
    const VolumeAccess access(volume, Access::Write);
    // The volume leaves the table before it is wiped, so it is gone even if wiping fails. The
    // local pointers keep the object alive.
    FsDropVolume(volume);
    access.run([&] { volume->wipe(); });
}

std::shared_ptr<FsVolume> VolumeTable::FsFindVolume(std::string_view name) {
    const Locked locked(mRootLock);
    return findIn(mInstalled, name, &FsVolume::name);
}

std::shared_ptr<FsVolume> VolumeTable::findMounted(std::string_view name) {
    const Locked locked(mRootLock);
    return findIn(mMounted, name, &FsVolume::name);
}

std::shared_ptr<FsVolume> VolumeTable::findMounted(std::uint32_t number) {
    const Locked locked(mRootLock);
    return findIn(mMounted, number, &FsVolume::number);
}

VolumeTable::Volumes VolumeTable::installed() {
    const Locked locked(mRootLock);
    return mInstalled;
}

VolumeTable::Volumes VolumeTable::mounted() {
    // The copy keeps the volumes alive, but they stay mounted only while the caller holds the root
    // lock itself.
    const Locked locked(mRootLock);
    return mMounted;
}

std::shared_ptr<FsVolume> VolumeTable::requireInstalled(std::string_view name) {
    // A leading slash is accepted, so "/flash" and "flash" name the same volume.
    auto volume = FsFindVolume(skipSeparators(name));
    require(volume != nullptr, kNoEntry);
    return volume;
}

// Takes no lock itself; callers hold the root lock.
bool VolumeTable::isMounted(const std::shared_ptr<FsVolume>& volume) const {
    return std::ranges::count(mMounted, volume) != 0;
}

std::uint32_t VolumeTable::FsVolumeNumber(std::uint32_t hint) const {
    // Hint 1 gives the sum 256, then 256 % 255 % 254 + 1 = 2. If 2 is taken, 3 is tried, and 254
    // is followed by 1. Zero is never given out.
    const std::uint32_t sum = (hint & 0xFF) * 256 + (hint >> 8 & 0xFF) + (hint >> 16);
    std::uint32_t number = sum % 255 % kHighestVolumeNumber + 1;
    while (findIn(mInstalled, number, &FsVolume::number)) {
        number = number % kHighestVolumeNumber + 1;
    }
    return number;
}

// Marks the volume busy, so that other tasks are refused instead of waiting while the root lock is free.
std::shared_ptr<FsVolume> VolumeTable::claimUnmounted(std::string_view name, int errorIfMounted) {
    const Locked locked(mRootLock);
    auto volume = requireInstalled(name);
    // Mount access refuses a volume that another task has claimed, so two tasks cannot both mount
    // or format it.
    const VolumeAccess access(volume, Access::Mount);
    require(!isMounted(volume), errorIfMounted);
    volume->mBusy = true;
    return volume;
}

template <typename Action>
void VolumeTable::runClaimed(const std::shared_ptr<FsVolume>& volume, Action&& action, bool mountsIt) {
    // The failure is kept as a number so that mBusy is cleared in any case. The volume's lock is
    // released at the end of this statement, before the root lock is taken, which keeps the lock
    // order.
    const int error = errorOf([&] { VolumeAccess(volume, Access::Release).run(action); });

    const Locked locked(mRootLock);
    volume->mBusy = false;
    // remove() ignores the busy mark and may have taken the volume out meanwhile; it must not
    // enter mMounted then.
    require(FsFindVolume(volume->name()) == volume, kNoEntry);
    require(error == 0, error);
    if (mountsIt) {
        mMounted.push_back(volume);
    }
}

// Needs the root lock and the volume's lock. The steps run on after failures, so the volume ends
// up unmounted even when this throws. The pointer must be the caller's own and not an element of
// mMounted, which is erased first.
void VolumeTable::FsUnmount(const std::shared_ptr<FsVolume>& volume) {
    std::erase(mMounted, volume);
    leaveVolumeInAllTasks(volume->number());

    FirstError outcome(volume->latch());
    // Puts an error latched earlier first, so that it is the one reported.
    outcome.attempt([&] { volume->latch().failIfSet(); });
    // Taking the list out keeps the loops independent of changes to mOpenFiles, and a later
    // detach() simply finds nothing.
    const std::vector<file_FS*> files = std::exchange(volume->mOpenFiles, {});
    for (file_FS* file : files) {
        outcome.attempt([&] { file->object->close(); });
    }
    if (!volume->latch().isSet() && !volume->isReadOnly()) {
        outcome.attempt([&] { volume->commit(); });
    }
    for (file_FS* file : files) {
        // Asked after the commit, so only data that did not reach the volume counts. The objects
        // must be gone before unmount(), while the handles stay with their owners.
        file->dataLost = file->object->hasUncommittedData();
        file->object.reset();
    }
    outcome.attempt([&] { volume->unmount(); });
    outcome.failIfAny();
}

void VolumeTable::FsDropVolume(const std::shared_ptr<FsVolume>& volume) {
    std::erase(mInstalled, volume);
}

}  // namespace fs
