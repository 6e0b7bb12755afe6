// What an open file and an open directory of a flash volume share. The volume knows its handles, and tells them of
// changes that are made through others.
#pragma once

#include <optional>

#include "fs/flash_volume/flash_volume.h"

namespace fs::fvol {

class Handle : public OpenObject {
public:
    ~Handle() override;

    [[nodiscard]] EntryId entry() const { return mEntry; }
    [[nodiscard]] RecordId record() const { return mRecord; }
    [[nodiscard]] virtual bool writes() const { return false; }

    virtual void entryLeaves(EntryId /*entry*/, EntryId /*previous*/) {}
    virtual void fileShrank(bool /*rewind*/) {}

    void markUncommitted() { mChangedAfterCommit = mStore.commitCount(); }
    [[nodiscard]] bool hasUncommittedData() const override;

    void close() override;
    [[nodiscard]] filestat_FS status(DirectorySize size) override;
    void setStatus(const filestat_FS& status) override;
    void removeEntry() override;

protected:
    Handle(FlashVolume& volume, const Node& node);

    FlashVolume& mVolume;
    Store& mStore;

private:
    void leaveVolume();

    EntryId mEntry;
    RecordId mRecord;
    std::optional<std::uint32_t> mChangedAfterCommit;
};

}  // namespace fs::fvol
