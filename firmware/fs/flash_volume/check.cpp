#include "fs/flash_volume/check.h"

#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "fs/api/file_status.h"

namespace fs::fvol {
namespace {

void expect(bool condition) {
    require(condition, kInconsistent);
}

class Checker {
public:
    Checker(Store& store, DirectoryTree& tree) : mStore(store), mTree(tree), mSeen(store.geometry().blockCount) {}

    void run() {
        claimPages();
        checkRoot();
        mStore.entries.forEach([this](EntryId id, const DirectoryEntry& entry) { checkEntry(id, entry); });
        // No list holds an entry twice and only its parent's may hold it, so equal numbers mean that all are listed.
        expect(mListed == mWithParent);
        mStore.records.forEach([](RecordId, const FileRecord&) {});
        mStore.names.forEachKey([this](std::uint32_t key) { expect(mNameKeys.contains(key)); });

        const FreeChainEnds& free = mStore.freeChain.ends();
        claimChain(free.first, free.last, free.count);
    }

private:
    void claim(Block block) {
        expect(block < mSeen.size() && !mSeen[block]);
        mSeen[block] = true;
    }

    void claimPages() {
        for (const PageTable* table : {&mStore.names.pages(), &mStore.entries.pages(), &mStore.records.pages()}) {
            for (const auto& [index, page] : table->pages()) {
                claim(page.block);
            }
        }
    }

    void claimChain(Block first, Block last, std::uint32_t length) {
        Block reached = kNone;
        Block block = first;
        for (; length != 0; --length) {
            claim(block);
            reached = block;
            block = mStore.table.next(block);
        }
        expect(reached == last && block == (reached == kNone ? kNone : kEndOfChain));
    }

    void checkRoot() {
        const DirectoryEntry root = mStore.entries.get(kRootEntry);
        expect(root.isDirectory() && root.parent == kNone);
    }

    void checkEntry(EntryId id, const DirectoryEntry& entry) {
        mNameKeys.insert(entry.nameKey);
        if (id != kRootEntry) {
            const std::size_t length = mStore.names.nameOf(entry).size();
            expect(length != 0 && length <= kMaxNameLength);
            ++mWithParent;
        }

        const FileRecord record = mStore.records.get(entry.record);
        const auto [known, isNew] = mRecordIsDirectory.emplace(entry.record, entry.isDirectory());
        expect(isNew || (!known->second && !entry.isDirectory()));
        if (entry.isDirectory()) {
            checkDirectory(id, record);
        } else if (isNew) {
            const Geometry& geometry = mStore.geometry();
            claimChain(record.first, record.last, divideRoundingUp(record.size(geometry), geometry.blockSize()));
        }
    }

    void checkDirectory(EntryId directory, const FileRecord& record) {
        EntryId previous = kNone;
        std::uint32_t count = 0;
        mTree.forEachInList(record.first, [&](EntryId id, const DirectoryEntry& entry) {
            expect(entry.parent == directory && entry.previous == previous);
            previous = id;
            ++count;
            return true;
        });
        expect(count == record.count && previous == record.last);
        mListed += count;
    }

    Store& mStore;
    DirectoryTree& mTree;
    std::vector<bool> mSeen;
    std::unordered_set<std::uint32_t> mNameKeys;
    std::unordered_map<RecordId, bool> mRecordIsDirectory;  // only files may share a record
    std::size_t mWithParent = 0;
    std::size_t mListed = 0;
};

}  // namespace

void FvolCheck(Store& store, DirectoryTree& tree) {
    Checker(store, tree).run();
}

}  // namespace fs::fvol
