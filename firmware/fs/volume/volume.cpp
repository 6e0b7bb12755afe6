/*
 * Sets up what volumes share and controls entry to them. A VolumeAccess checks the volume's state,
 * takes its lock and gives it back on destruction.
 */
#include "fs/volume/volume.h"

#include <utility>

#include "fs/volume/names.h"

namespace fs {

FsVolume::FsVolume(std::string_view name, VolumeKind kind, bool readOnly, FsLockRecord* sharedLock,
                   std::string (*lockName)())
    : mName(name),
      mKind(kind),
      mOwnLock(sharedLock != nullptr ? nullptr : std::make_unique<OwnedLock>(lockName().c_str())),
      mLock(sharedLock != nullptr ? *sharedLock : *mOwnLock),
      mReadOnly(readOnly) {
    require(!name.empty(), kInvalid);
    FsCheckName(name);
}

VolumeAccess::VolumeAccess(std::shared_ptr<FsVolume> volume, Access access) : VolumeAccess() {
    // Checked before waiting for the lock, so a busy volume refuses at once.
    require(access == Access::Release || !volume->mBusy, kBusy);
    require(access != Access::Write || !volume->isReadOnly(), kReadOnly);
    FsLock(volume->lock());
    // The delegated constructor has finished, so a failure from here on runs the destructor.
    mVolume = std::move(volume);
    if (access == Access::Read || access == Access::Write) {
        mVolume->latch().failIfSet();
    }
}

VolumeAccess& VolumeAccess::operator=(VolumeAccess&& other) noexcept {
    // The lock held until now passes to other, whose destructor gives it back.
    std::swap(mVolume, other.mVolume);
    return *this;
}

VolumeAccess::~VolumeAccess() {
    if (mVolume) {
        FsUnlock(mVolume->lock());
    }
}

}  // namespace fs
