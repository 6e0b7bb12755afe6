// All that a mounted flash volume holds in memory, and the commit that makes its changes durable at once.
//
// A commit may only come between two operations, when the tables agree with each other. So an operation asks for its
// blocks with ensure_min_free() before it changes anything, and cannot run out of them halfway.
#pragma once

#include <set>
#include <string_view>
#include <utility>

#include "fs/flash_volume/data_cache.h"
#include "fs/flash_volume/name_table.h"
#include "fs/flash_volume/record_table.h"

namespace fs::fvol {

// How many blocks must be free before each kind of change.
constexpr std::uint32_t kFreeBlocksForRecord = 2;
constexpr std::uint32_t kFreeBlocksForChange = 8;
constexpr std::uint32_t kFreeBlocksForLink = 10;
constexpr std::uint32_t kFreeBlocksForCreation = 11;

class Store {
public:
    Store(SectorDevice& device, const Geometry& installed, std::uint32_t cacheSectors, bool writeThrough);

    // Reads the volume, finishing or undoing what a power loss interrupted.
    void load();

    // Writes an empty volume.
    void format(FormatDepth depth, std::string_view volumeName);

    void commit();

    // Commits only on a write-through volume, or when few blocks are reusable.
    void commitLazily();

    // Fails with kNoSpace when fewer blocks are free, and commits when fewer are reusable.
    void ensure_min_free(std::uint32_t blocks);

    [[nodiscard]] bool isClean() const { return !medium.isChanged(); }
    [[nodiscard]] std::uint32_t commitCount() const { return mCommitCount; }
    [[nodiscard]] std::uint32_t availableBlocks() const;
    [[nodiscard]] const Geometry& geometry() const { return medium.geometry(); }

    // A record of the calling task, with the next serial number.
    [[nodiscard]] FileRecord newRecord(std::uint16_t mode);
    [[nodiscard]] std::uint32_t newNameKey();

    // Frees a file's blocks from this one to the end of their chain.
    void freeData(Block first);

    Medium medium;
    BlockTable table;
    FreeChain freeChain;
    NameTable names;
    RecordTable<DirectoryEntry> entries;
    RecordTable<FileRecord> records;
    DataCache data;
    EntryId removalList = kNone;

private:
    [[nodiscard]] VolumeRoots roots();
    std::uint32_t newSerial();

    bool mWriteThrough;
    std::uint32_t mNextSerial = 0;
    std::uint32_t mNextNameKey = 0;
    std::uint32_t mCommitCount = 0;
};

// Counts the pages that an operation is going to change.
class PageBudget {
public:
    void add(const PageTable& table, std::uint32_t page) { mPages.emplace(&table, page); }

    // One block for each move, and the last one that is never taken.
    [[nodiscard]] std::uint32_t freeBlocksNeeded() const { return static_cast<std::uint32_t>(mPages.size()) + 1; }

private:
    std::set<std::pair<const PageTable*, std::uint32_t>> mPages;
};

}  // namespace fs::fvol
