#pragma once

#include "fs/flash_volume/handle.h"

namespace fs::fvol {

// An open directory. Entries may be removed while it is read, the one just given too.
class Listing final : public Handle {
public:
    Listing(FlashVolume& volume, const Node& directory) : Handle(volume, directory) {}

    [[nodiscard]] bool isDirectory() const override { return true; }

    bool readEntry(dirent_FS& entry, filestat_FS* status) override;
    void rewindListing() override;
    [[nodiscard]] std::unique_ptr<OpenObject> openCurrentEntry(OpenFlags flags) override;

    void entryLeaves(EntryId entry, EntryId previous) override;

private:
    EntryId mCursor = kNone;  // the entry that was given last, or the one before it once that has left
    bool mCursorLeft = false;
    bool mEnded = false;
};

}  // namespace fs::fvol
