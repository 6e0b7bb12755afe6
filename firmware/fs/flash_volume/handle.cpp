/*
 * Keeps the volume's list of handles and settles what a handle leaves behind at its close. The
 * commit count noted by markUncommitted tells whether a change made through this handle still
 * awaits a commit.
 */
#include "fs/flash_volume/handle.h"

namespace fs::fvol {

Handle::Handle(FlashVolume& volume, const Node& node)
    : mVolume(volume), mStore(*volume.mStore), mEntry(node.id), mRecord(node.entry.record) {
    mVolume.mHandles.push_back(this);
}

Handle::~Handle() {
    leaveVolume();
}

bool Handle::hasUncommittedData() const {
    // A handle that changed nothing holds no count, which equals no number; a later commit moves
    // the store's count past the noted one.
    return mChangedAfterCommit == mStore.commitCount() && !mStore.isClean();
}

void Handle::close() {
    // Leaves first, so that isEntryOpen sees only other handles; the last one to close deletes a
    // removed entry.
    leaveVolume();
    const bool writable = !mVolume.latch().isSet() && !mVolume.isReadOnly();
    if (writable && mStore.entries.get(mEntry).isRemoved() && !mVolume.isEntryOpen(mEntry)) {
        mVolume.mTree->deleteRemoved(mEntry);
        markUncommitted();
    }
    if (hasUncommittedData()) {
        mVolume.latch().failIfSet();
        mStore.commitLazily();
    }
}

filestat_FS Handle::status(DirectorySize size) {
    return mVolume.status({.entry = mEntry}, size);
}

void Handle::setStatus(const filestat_FS& status) {
    mVolume.setStatus({.entry = mEntry}, status);
    markUncommitted();
}

// The handle stays usable, as it does when another task removes the name. An open directory is busy like any other.
void Handle::removeEntry() {
    mVolume.removeNode(mVolume.mTree->node(mEntry));
    markUncommitted();
    mStore.commitLazily();
}

void Handle::leaveVolume() {
    std::erase(mVolume.mHandles, this);
}

}  // namespace fs::fvol
