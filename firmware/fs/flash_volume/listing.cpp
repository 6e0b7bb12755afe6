/*
 * Reads a directory one entry at a time along the next links, with a cursor that entryLeaves moves
 * back when its entry goes away.
 */
#include "fs/flash_volume/listing.h"

namespace fs::fvol {

bool Listing::readEntry(dirent_FS& entry, filestat_FS* status) {
    require(!mEnded, kNoEntry);
    mVolume.touch(record());
    mCursor = mCursor == kNone ? mStore.records.get(record()).first : mStore.entries.get(mCursor).next;
    mCursorLeft = false;
    // A cursor of kNone also means the start, so the end needs its own flag; without it another
    // read would begin again.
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
    mCursorLeft = false;
    mEnded = false;
}

std::unique_ptr<OpenObject> Listing::openCurrentEntry(OpenFlags flags) {
    require(mCursor != kNone && !mCursorLeft, kNoEntry);
    return mVolume.open({.entry = mCursor}, flags, 0);
}

void Listing::entryLeaves(EntryId entry, EntryId previous) {
    // The next read goes on after the entry that was given before it.
    if (mCursor == entry) {
        // If previous is kNone, the next read takes the directory's first entry.
        mCursor = previous;
        mCursorLeft = true;
    }
}

}  // namespace fs::fvol
