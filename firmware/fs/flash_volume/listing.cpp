#include "fs/flash_volume/listing.h"

namespace fs::fvol {

bool Listing::readEntry(dirent_FS& entry, filestat_FS* status) {
    require(!mEnded, kNoEntry);
    mVolume.touch(record());
    mCursor = mCursor == kNone ? mStore.records.get(record()).first : mStore.entries.get(mCursor).next;
    mEnded = mCursor == kNone;
    if (mEnded) {
        return false;
    }
    setEntryName(entry, mStore.names.nameOf(mStore.entries.get(mCursor)));
    if (status != nullptr) {
        *status = mVolume.status({.entry = mCursor}, DirectorySize::Zero);
    }
    return true;
}

void Listing::rewindListing() {
    mCursor = kNone;
    mEnded = false;
}

std::unique_ptr<OpenObject> Listing::openCurrentEntry(OpenFlags flags) {
    require(mCursor != kNone, kNoEntry);
    return mVolume.open({.entry = mCursor}, flags, 0);
}

void Listing::entryLeaves(EntryId entry, EntryId previous) {
    if (mCursor == entry) {
        mCursor = previous;
    }
}

}  // namespace fs::fvol
