#include "fs/fat/check.h"

#include <algorithm>
#include <map>
#include <queue>
#include <utility>

#include "fs/fat/directory.h"

namespace fs::fat {
namespace {

constexpr std::uint32_t kDotEntries = 2;

class Check {
public:
    explicit Check(Store& store) : mStore(store), mGeometry(store.geometry), mReached(mGeometry.clusterLimit) {}

    void run() {
        if (mGeometry.type == FatType::Fat32) {
            claimDirectoryChain(mGeometry.rootCluster);
        }
        checkEntries(kRoot);
        for (; !mWaiting.empty(); mWaiting.pop()) {
            checkSubdirectory(mWaiting.front());
        }
        for (const Named& old : mEmptyMoving) {
            if (std::ranges::any_of(mEmptyMoved, [&](const Named& moved) { return isCopy(old.entry, moved.entry); })) {
                mLeftBehind.push_back(old);
            }
        }
        for (const Named& old : mLeftBehind) {
            Directory(mStore, old.slot.directory).erase(old.slot.position - old.parts, old.parts + 1);
        }
        freeUnreached();
        for (const Slot& slot : mWithoutDirectory) {
            renew(slot);
        }
        mStore.commit();
    }

private:
    bool isClaimable(std::uint32_t cluster) {
        return mGeometry.isCluster(cluster) && !mReached[cluster] && mStore.table.peek(cluster) != kBadCluster;
    }

    // Ends the chain where it goes wrong or gets too long. Returns its length.
    std::uint32_t claimChain(Cluster cluster, std::uint32_t longest) {
        for (std::uint32_t length = 1;; ++length) {
            mReached[cluster] = true;
            const std::uint32_t next = mStore.table.peek(cluster);
            if (length == longest || !isClaimable(next)) {
                if (next != kEndOfChain) {
                    mStore.table.set(cluster, kEndOfChain);
                }
                return length;
            }
            cluster = next;
        }
    }

    void claimDirectoryChain(Cluster first) {
        claimChain(first, Directory::kMostEntries * kEntrySize / mGeometry.clusterSize());
    }

    void checkSubdirectory(Slot own) {
        if (const auto moved = mMovedTo.find(own); moved != mMovedTo.end()) {
            own = moved->second;
        }
        const Cluster id = mStore.entryAt(own).first;
        if (!isClaimable(id) || !mendDots(id, own.directory)) {
            mWithoutDirectory.push_back(own);
            return;
        }
        claimDirectoryChain(id);
        checkEntries(id);
    }

    // False when the cluster does not begin as a directory does. An interrupted move leaves ".." wrong.
    bool mendDots(Cluster id, Cluster parent) {
        for (std::uint32_t position = 0; position < kDotEntries; ++position) {
            const Slot slot{id, position, mGeometry.sectorOf(id)};
            const Entry entry = mStore.entryAt(slot);
            const Entry sound = entry.withDots(position + 1, position == 0 ? id : parent);
            if (entry.name != sound.name || !entry.isDirectory() || entry.attributes > kAllAttributes) {
                return false;
            }
            mStore.update(slot, sound);
        }
        return true;
    }

    void checkEntries(Cluster id) {
        Directory directory(mStore, id);
        LongName longName;
        bool ended = false;
        bool mayHaveLabel = id == kRoot;
        std::uint32_t run = 0;  // parts of long names since the last other entry
        std::uint32_t position = id == kRoot ? 0 : kDotEntries;
        for (; const std::optional<Slot> slot = directory.slotAt(position); ++position) {
            const Entry entry = mStore.entryAt(*slot);
            ended = ended || entry.name[0] == 0;
            if (!ended && !entry.isFree(mGeometry) && entry.isLongNamePart()) {
                longName.add(mStore.view(*slot));
                ++run;
                continue;
            }
            const bool stays = !ended && checkEntry(*slot, entry, longName.partsFor(entry), mayHaveLabel);
            if (!stays && entry.name[0] != 0 && entry.name[0] != kDeletedMark) {
                // A search goes on past the end mark, and must find nothing there.
                mStore.change(*slot)[0] = ended ? 0 : kDeletedMark;
            }
            const std::uint32_t strays = run - (stays ? longName.partsFor(entry) : 0);
            if (strays != 0) {
                directory.erase(position - run, strays);
            }
            longName.clear();
            run = 0;
        }
        if (run != 0) {
            directory.erase(position - run, run);
        }
    }

    // False when the entry is to be freed.
    bool checkEntry(const Slot& slot, Entry entry, std::uint32_t parts, bool& mayHaveLabel) {
        // The bits of byte 12 that other systems use are no damage, and stay. Only on an entry without a long name
        // can the earlier rename mark be told from theirs, and it goes there, since fsck.fat would rename the file.
        const bool moving = entry.isMoving() || (entry.caseBits & kEarlierMovingMark) != 0;
        const bool moved = entry.isMoved();
        if (entry.isMoving() || moved) {
            entry.accessDate = entry.modified.date;
        }
        if (parts == 0) {
            entry.caseBits &= static_cast<std::uint8_t>(~kEarlierMovingMark);
        }
        if (entry.isFree(mGeometry) || entry.isDots() || (entry.isLabel() && !std::exchange(mayHaveLabel, false))) {
            return false;
        }
        if (entry.first == 0 && !entry.isDirectory() && (moving || moved)) {
            (moving ? mEmptyMoving : mEmptyMoved).push_back({slot, parts, entry, moving});
        }
        if (entry.first != 0) {
            const auto [named, isFirst] = mNamedBy.try_emplace(entry.first, Named{slot, parts, entry, moving});
            if (!isFirst && (moving || named->second.moving) && isCopy(named->second.entry, entry)) {
                // A rename had written its new entry, and the old one goes.
                if (moving) {
                    return false;
                }
                mLeftBehind.push_back(named->second);
                mMovedTo.emplace(named->second.slot, slot);
                named->second = {slot, parts, entry, false};
                mStore.update(slot, entry);
                return true;
            }
        }
        if (entry.isDirectory()) {
            mWaiting.push(slot);
        } else if (entry.isLabel() || entry.size == 0 || !isClaimable(entry.first)) {
            entry.size = 0;
            entry.first = 0;
        } else {
            const std::uint32_t needed = divideRoundingUp(entry.size, mGeometry.clusterSize());
            const std::uint32_t found = claimChain(entry.first, needed);
            entry.size = found == needed ? entry.size : found * mGeometry.clusterSize();
        }
        mStore.update(slot, entry);
        return true;
    }

    void freeUnreached() {
        for (Cluster cluster = kFirstCluster; cluster < mGeometry.clusterLimit; ++cluster) {
            if (isClaimable(cluster)) {
                if (mStore.table.peek(cluster) != kFree) {
                    mStore.table.set(cluster, kFree);
                }
                mStore.table.setFree(cluster);
            }
        }
    }

    // On a full volume the entry becomes an empty file, so that the volume still mounts.
    void renew(const Slot& slot) {
        Entry entry = mStore.entryAt(slot);
        entry.first = 0;
        entry.size = 0;
        if (mStore.table.freeCount() != 0) {
            giveNewDirectory(mStore, entry, slot.directory);
        } else {
            entry.attributes = 0;
        }
        mStore.update(slot, entry);
    }

    Store& mStore;
    const Geometry& mGeometry;
    std::vector<bool> mReached;
    std::queue<Slot> mWaiting;  // the entries of directories that are still to be checked
    std::vector<Slot> mWithoutDirectory;

    // All but the name and the access date, which a rename sets.
    static bool isCopy(const Entry& one, const Entry& other) {
        return one.attributes == other.attributes && one.created == other.created &&
               one.createdTenths == other.createdTenths && one.modified == other.modified && one.first == other.first &&
               one.size == other.size;
    }

    struct Named {
        Slot slot;
        std::uint32_t parts;  // of its long name
        Entry entry;
        bool moving;
    };
    std::map<Cluster, Named> mNamedBy;  // the first entry met that names each first cluster
    std::vector<Named> mLeftBehind;     // old entries of renames, met before the new ones
    std::map<Slot, Slot> mMovedTo;      // from such an old entry of a directory to its new one
    std::vector<Named> mEmptyMoving;    // the marked old entries of empty files
    std::vector<Named> mEmptyMoved;     // and the marked new ones
};

}  // namespace

void check_disk(Store& store) {
    Check(store).run();
}

}  // namespace fs::fat
