/*
 * Keeps the tables of a mounted volume together and moves them as one from one committed state to
 * the next. Operations change the page tables and the data cache in memory or in fresh blocks, and
 * commit() writes these back, then the block table, and last the control record with the new
 * roots. load() starts from the roots stored there and finishes or undoes an interrupted commit
 * first. Freed blocks count as free at once but become reusable only through a commit, which is
 * why space is asked for before an operation begins.
 */
#include "fs/flash_volume/store.h"

#include <algorithm>

#include "fs/volume/volume.h"

namespace fs::fvol {
namespace {

constexpr std::uint16_t kRootMode = 07;

}  // namespace

Store::Store(SectorDevice& device, const Geometry& installed, std::uint32_t cacheSectors, bool writeThrough)
    : medium(device, installed),
      table(medium),
      freeChain(medium, table),
      names(medium, table, freeChain),
      entries(medium, table, freeChain),
      records(medium, table, freeChain),
      data(medium, cacheSectors),
      mWriteThrough(writeThrough) {}

void Store::load() {
    medium.loadControl();
    // A copy, so that the same roots can be written back below after the tables are loaded.
    const VolumeRoots stored = medium.control().roots;
    const bool interrupted = medium.control().state != ControlState::Clean;
    if (interrupted) {
        // Half the cache size is passed to the recovery, but at least 1: a cache of one sector
        // would give 0.
        table.recover(std::max<std::uint32_t>(data.sectors() / 2, 1));
    }

    mNextSerial = stored.nextSerial;
    mNextNameKey = stored.nextNameKey;
    removalList = stored.removalList;
    freeChain.start(stored.freeChain);
    names.load(stored.nameTable);
    entries.load(stored.entryTable);
    records.load(stored.recordTable);

    // Before any new change, which the state Committing would make part of the last commit.
    if (interrupted) {
        medium.writeControl(ControlState::Clean, stored);
    }
}

void Store::format(FormatDepth depth, std::string_view volumeName) {
    medium.beginFormat(depth);
    table.format();
    freeChain.start({0, geometry().blockCount - 1, geometry().blockCount});

    DirectoryEntry root{.type = DirectoryEntry::kDirectory, .nameKey = newNameKey()};
    // The record comes first because the entry stores its id. The root must be the first entry
    // inserted, since kRootEntry is the fixed id 0.
    root.record = records.insert(newRecord(kRootMode));
    names.store(root, volumeName);
    require(entries.insert(root) == kRootEntry, kInconsistent);
    commit();
}

void Store::commit() {
    if (isClean()) {
        return;
    }
    const auto pageTables = {&names.pages(), &entries.pages(), &records.pages()};
    // Page tables and data go before the block table. Until the Committing record is written, a
    // power loss still finds the old roots.
    for (PageTable* pages : pageTables) {
        pages->writeBack();
    }
    data.writeBack();
    // When writeWorkingCopy() returns false the Committing state is skipped, and the Clean record
    // alone puts the new roots into force.
    if (table.writeWorkingCopy()) {
        // The point of no return: from here a mount completes the commit instead of undoing it.
        medium.writeControl(ControlState::Committing, roots());
        table.updateCommittedCopy();
    }
    // Only now are the freed blocks let go. Up to this point the last committed state may still be
    // needed, and it can refer to them.
    freeChain.discardFreed();
    medium.writeControl(ControlState::Clean, roots());

    for (PageTable* pages : pageTables) {
        pages->markCommitted();
    }
    ++mCommitCount;
}

void Store::commitLazily() {
    if (mWriteThrough || freeChain.reusable() < kFreeBlocksForChange) {
        commit();
    }
}

void Store::ensure_min_free(std::uint32_t blocks) {
    // Fails before the caller has changed anything. With 12 free blocks, 5 of them reusable, a
    // request for 8 commits to win back the other 7; a request for 13 fails.
    require(freeChain.count() >= blocks, kNoSpace);
    if (freeChain.reusable() < blocks) {
        commit();
    }
}

// A chain end that is not yet written costs no block: it goes into the block table, whose size is fixed.
std::uint32_t Store::availableBlocks() const {
    const std::uint32_t reserved = kFreeBlocksForChange + (records.lastUsedPageHasMoved() ? 0 : 1);
    // Never goes below 0: with 9 blocks reserved, 20 reusable ones leave 11 and 5 leave none.
    return freeChain.reusable() - std::min(freeChain.reusable(), reserved);
}

FileRecord Store::newRecord(std::uint16_t mode) {
    const Identity caller = FsGetId();
    return {.owner = caller.owner,
            .group = caller.group,
            .mode = static_cast<std::uint16_t>(mode & ~kModeDirectory),
            .modificationTime = clockSeconds,
            .accessTime = clockSeconds,
            .serial = newSerial()};
}

std::uint32_t Store::newNameKey() {
    // Once the counter has reached kNone it stays there, and each further key costs a search
    // through all entries for the lowest unused one: with 0, 1 and 3 in use the result is 2.
    if (mNextNameKey != kNone) {
        return mNextNameKey++;
    }
    std::set<std::uint32_t> used;
    entries.forEach([&](EntryId, const DirectoryEntry& entry) { used.insert(entry.nameKey); });
    std::uint32_t key = 0;
    while (used.contains(key)) {
        ++key;
    }
    return key;
}

void Store::freeData(Block first) {
    for (Block block = first; block != kNone && block != kEndOfChain;) {
        // The link must be read before the block is released, as the free chain may then use it
        // for its own order.
        const Block next = table.next(block);
        data.drop(block);
        freeChain.release(block);
        block = next;
    }
}

VolumeRoots Store::roots() {
    return {.nextSerial = mNextSerial,
            .nextNameKey = mNextNameKey,
            .nameTable = names.pages().firstBlock(),
            .entryTable = entries.pages().firstBlock(),
            .recordTable = records.pages().firstBlock(),
            .freeChain = freeChain.ends(),
            .removalList = removalList};
}

// The low bits of a serial number are enough to find its file, so they stay unique when the counter outgrows them.
std::uint32_t Store::newSerial() {
    if (mNextSerial > kSerialMask) {
        std::set<std::uint32_t> used;
        records.forEach([&](RecordId, const FileRecord& record) { used.insert(record.serial & kSerialMask); });
        // The mask allows kSerialMask + 1 different values, so this leaves at least one unused and
        // the loop below ends. With a mask of 7, a counter of 9 and low bits 1 and 2 in use, the
        // counter moves on to 11.
        require(used.size() <= kSerialMask, kNoSpace);
        while (used.contains(mNextSerial & kSerialMask)) {
            ++mNextSerial;
        }
    }
    return mNextSerial++;
}

}  // namespace fs::fvol
