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
        mStore.table.forgetFreeClusters();
        if (mGeometry.type == FatType::Fat32) {
            claimDirectoryChain(mGeometry.rootCluster);
        }
        checkEntries(kRoot);
        for (; !mWaiting.empty(); mWaiting.pop()) {
            checkSubdirectory(mWaiting.front());
        }
        pairHalves();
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
        if (const auto newHalf = mNewHalfOf.find(own); newHalf != mNewHalfOf.end()) {
            own = newHalf->second;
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
        const Half half = entry.isOldHalf()                            ? Half::Old
                          : entry.isNewHalf()                          ? Half::New
                          : (entry.caseBits & kEarlierRenameMark) != 0 ? Half::EarlierOld
                                                                       : Half::None;
        if (half == Half::Old || half == Half::New) {
            entry.accessDate = entry.modified.date;
        }
        if (parts == 0) {
            entry.caseBits &= static_cast<std::uint8_t>(~kEarlierRenameMark);
        }
        if (entry.isFree(mGeometry) || entry.isDots() || (entry.isLabel() && !std::exchange(mayHaveLabel, false))) {
            return false;
        }
        if (entry.first != 0) {
            const auto [named, isFirst] = mNamedBy.try_emplace(entry.first, Named{slot, parts, entry, half});
            if (!isFirst && marksMakeAPair(named->second.half, half) && isCopy(named->second.entry, entry)) {
                // A rename had written its new entry, and the old one goes.
                const Slot resolved = named->second.slot;
                std::erase_if(mHalves, [&](const Named& other) { return other.slot == resolved; });
                if (isOld(half)) {
                    return false;
                }
                mLeftBehind.push_back(named->second);
                mNewHalfOf.emplace(named->second.slot, slot);
                named->second = {slot, parts, entry, Half::None};
                mStore.update(slot, entry);
                return true;
            }
        }
        const bool isHalf = half != Half::None;
        if (entry.isDirectory()) {
            // A folder that a PC's check emptied waits for the other half of its rename, and gets a directory of its
            // own only if there is none.
            if (!isHalf || entry.first != 0) {
                mWaiting.push(slot);
            }
        } else if (entry.isLabel() || entry.size == 0 || !isClaimable(entry.first)) {
            entry.size = 0;
            entry.first = 0;
        } else {
            const std::uint32_t needed = divideRoundingUp(entry.size, mGeometry.clusterSize());
            const std::uint32_t found = claimChain(entry.first, needed);
            entry.size = found == needed ? entry.size : found * mGeometry.clusterSize();
        }
        mStore.update(slot, entry);
        if (isHalf) {
            mHalves.push_back({slot, parts, entry, half});
        }
        return true;
    }

    // Pairs the old half of each rename with its new half, where they do not name the same first cluster: an empty
    // file's, or two halves that a PC's check found sharing their clusters, and of which it emptied the one that it
    // met second (without touching their access dates). The old half goes, and where it was the one that kept the
    // clusters, the new half takes them, so that the rename is finished. What proves a pair is that each
    // date is a mark that fits its own entry, one of the old half and one of the new, and that the two entries agree
    // in all that the marks check: the dates that other systems leave fit no entry, so their entries stay as they are.
    void pairHalves() {
        std::vector<bool> paired(mHalves.size());
        for (std::size_t old = 0; old < mHalves.size(); ++old) {
            for (std::size_t added = 0; added < mHalves.size() && mHalves[old].half == Half::Old; ++added) {
                if (mHalves[added].half != Half::New || paired[added] ||
                    !entriesMakeAPair(mHalves[old].entry, mHalves[added].entry)) {
                    continue;
                }
                paired[old] = paired[added] = true;
                // A folder whose directory the check could not take gets a new one, under its new name.
                const auto withoutDirectory = std::ranges::find(mWithoutDirectory, mHalves[old].slot);
                if (withoutDirectory != mWithoutDirectory.end()) {
                    *withoutDirectory = mHalves[added].slot;
                } else if (isEmptied(mHalves[added].entry) && !isEmptied(mHalves[old].entry)) {
                    takeOver(mHalves[old].entry, mHalves[added].slot);
                } else if (mHalves[added].entry.isDirectory() && mHalves[added].entry.first == 0) {
                    mWithoutDirectory.push_back(mHalves[added].slot);
                }
                mLeftBehind.push_back(mHalves[old]);
                break;
            }
        }
        for (std::size_t half = 0; half < mHalves.size(); ++half) {
            if (!paired[half] && mHalves[half].entry.isDirectory() && mHalves[half].entry.first == 0) {
                mWithoutDirectory.push_back(mHalves[half].slot);
            }
        }
    }

    // The new entry takes the clusters of the old one, which have been checked under its name.
    void takeOver(const Entry& old, const Slot& slot) {
        Entry entry = mStore.entryAt(slot);
        entry.first = old.first;
        entry.size = old.size;
        mStore.update(slot, entry);
        if (entry.isDirectory()) {
            const Slot dots{entry.first, 1, mGeometry.sectorOf(entry.first)};
            if (const Entry parent = mStore.entryAt(dots); parent.isDots()) {
                mStore.update(dots, parent.withDots(2, slot.directory));
            }
        }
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
    static bool isEmptied(const Entry& entry) { return entry.first == 0 && entry.size == 0; }
    // The two entries of one rename, of which one may have been emptied.
    static bool entriesMakeAPair(const Entry& one, const Entry& other) {
        return one.attributes == other.attributes && one.created == other.created &&
               one.createdTenths == other.createdTenths && one.modified == other.modified &&
               ((one.first == other.first && one.size == other.size) || isEmptied(one) || isEmptied(other));
    }

    // Which half of a rename an entry's mark makes it. An earlier version marked the old entry alone.
    enum class Half : std::uint8_t { None, Old, New, EarlierOld };
    static bool isOld(Half half) { return half == Half::Old || half == Half::EarlierOld; }
    // Whether two entries that name the same clusters can be the halves of one rename, by their marks.
    static bool marksMakeAPair(Half one, Half other) {
        const auto are = [](Half old, Half added) {
            return (old == Half::Old && added == Half::New) || (old == Half::EarlierOld && added == Half::None);
        };
        return are(one, other) || are(other, one);
    }

    struct Named {
        Slot slot;
        std::uint32_t parts;  // of its long name
        Entry entry;
        Half half;
    };
    std::map<Cluster, Named> mNamedBy;  // the first entry met that names each first cluster
    std::vector<Named> mLeftBehind;     // old halves of pairs, which go
    std::map<Slot, Slot> mNewHalfOf;    // from such an old half of a directory to its new half
    std::vector<Named> mHalves;         // marked entries not paired with one that names the same first cluster
};

}  // namespace

void checkVolume(Store& store) {
    Check(store).run();
}

bool needsCheckAtRest(Store& store) {
    const Geometry& geometry = store.geometry;
    std::map<Cluster, Cluster> parentOf;  // of each directory met, by the entry that it was met by first
    // The first clusters of the files met. A file and a folder that share clusters are left as they are: the check
    // would give them to the file, and the folder's contents would go.
    std::vector<bool> named(geometry.clusterLimit);
    for (std::queue<Cluster> waiting({kRoot}); !waiting.empty(); waiting.pop()) {
        const Cluster directory = waiting.front();
        std::vector<Item> items;
        // A directory whose chain is damaged is read as far as it goes, as a lookup reads it.
        if (const int error = errorOf([&] { items = Directory(store, directory).children(); });
            error != kInconsistent) {
            require(error == 0, error);
        }
        for (const Item& item : items) {
            if (item.entry.isOldHalf() || item.entry.isNewHalf()) {
                return true;
            }
            if (!item.isSubdirectory()) {
                if (geometry.isCluster(item.entry.first)) {
                    if (named[item.entry.first]) {
                        return true;  // shared clusters, which removing either file would free
                    }
                    named[item.entry.first] = true;
                }
                continue;
            }
            // A folder that names no directory reads as empty.
            const Cluster id = Directory::idOf(item.entry, geometry);
            if (id == kNoDirectory) {
                continue;
            }
            if (parentOf.try_emplace(id, directory).second) {
                waiting.push(id);
                continue;
            }
            // Nor does one that names its own directory or one above; one that names another's shares it.
            Cluster above = directory;
            while (above != id && above != kRoot) {
                above = parentOf.at(above);
            }
            if (above != id) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace fs::fat
