#include "fs/volume/volume.h"

#include <utility>

#include "cc/text.h"
#include "fs/volume/names.h"

namespace fs {
namespace {

std::unique_ptr<OwnedLock> makeVolumeLock(const char* prefix) {
    constexpr unsigned kLockNumbers = 10000;
    static std::atomic<unsigned> made = 0;
    return std::make_unique<OwnedLock>(cc::format("%s_%04u", prefix, made++ % kLockNumbers).c_str());
}

}  // namespace

FsVolume::FsVolume(std::string_view name, VolumeKind kind, bool readOnly, FsLockRecord* sharedLock,
                   const char* lockPrefix)
    : mName(name),
      mKind(kind),
      mOwnLock(sharedLock != nullptr ? nullptr : makeVolumeLock(lockPrefix)),
      mLock(sharedLock != nullptr ? *sharedLock : *mOwnLock),
      mReadOnly(readOnly) {
    require(!name.empty(), kInvalid);
    FsCheckName(name);
}

VolumeAccess::VolumeAccess(std::shared_ptr<FsVolume> volume, Access access) : VolumeAccess() {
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
    std::swap(mVolume, other.mVolume);
    return *this;
}

VolumeAccess::~VolumeAccess() {
    if (mVolume) {
        FsUnlock(mVolume->lock());
    }
}

}  // namespace fs
