// What a mounted FAT volume holds in memory: the table, and a cache of directory and file sectors.
#pragma once

#include <map>
#include <tuple>

#include "fs/fat/entry.h"
#include "fs/fat/table.h"

namespace fs::fat {

// A directory goes by its first cluster, and the root of every type of volume by this.
constexpr Cluster kRoot = 0;
// What a folder's entry names when it names no cluster of its own: cluster 0 or the root's (which only "." and ".."
// may name), one beyond the volume, or one of its own ancestors. It reads as an empty folder, so that no card can send
// a walk of the tree round in a circle; fsck.fat removes such an entry.
constexpr Cluster kNoDirectory = 0xFFFFFFFF;

// The place of an entry.
struct Slot {
    Cluster directory = kRoot;
    std::uint32_t position = 0;
    std::uint32_t sector = 0;

    bool operator==(const Slot&) const = default;
    bool operator<(const Slot& other) const {
        return std::tie(directory, position, sector) < std::tie(other.directory, other.position, other.sector);
    }
};

class Store {
public:
    Store(const Medium& where, const Geometry& layout, const VolumeDescriptor& descriptor);

    // Valid until the next use of the cache.
    [[nodiscard]] cc::ByteView view(const Slot& slot);
    [[nodiscard]] cc::ByteSpan change(const Slot& slot);
    [[nodiscard]] Entry entryAt(const Slot& slot) { return Entry::decode(view(slot)); }
    // Leaves the volume clean if the entry is as it was.
    void update(const Slot& slot, const Entry& entry);
    void stampAccess(Entry& entry) const;

    // Commits first, if only that gives free clusters.
    [[nodiscard]] Cluster allocate();
    void releaseChain(Cluster first);
    // Frees what follows.
    void endChainAt(Cluster last);

    // Whole sectors go past the cache, in one transfer if the buffer is aligned.
    void read(std::uint32_t sector, std::uint32_t offset, cc::ByteSpan bytes);
    void write(std::uint32_t sector, std::uint32_t offset, cc::ByteView bytes);
    // Writes at once, so that the medium never shows a directory whose cluster holds old data.
    void startDirectoryCluster(Cluster cluster, std::span<const Entry> entries);

    [[nodiscard]] bool isClean() const { return !mChanged && !table.isChanged(); }
    // File data, then the table, then the entries: see docs/fat-volumes.md. See Table::commit for `goesOn`.
    void commit(bool goesOn = false);
    // The end of an operation.
    void commitPoint();
    // Before a removal or a rename writes its entries: commits the changes that they would take along, since a
    // rollback could not take back an entry that names clusters the committed table does not link.
    void commitPending();
    // Writes the changes now, file data before the entries that point at it.
    void writeBack();

    const Medium medium;
    const Geometry geometry;
    const std::uint32_t cacheSectors;
    Table table;
    UnitCache cache;
    std::uint32_t commits = 0;

private:
    // How many of the bytes can be moved in one step, and whether that is past the cache.
    [[nodiscard]] std::pair<std::size_t, bool> nextStep(std::uint32_t offset, cc::ByteView bytes) const;
    [[nodiscard]] bool isEntrySector(std::uint32_t sector) const { return mEntrySectors.contains(sector); }
    void writeData();
    void writeEntries();
    // Before a use of the cache that may make it write its oldest change.
    void makeRoomFor(std::uint32_t sector);

    SectorBuffer mWork;  // a cluster
    bool mWriteThrough;
    bool mKeepsAccessDates;
    bool mChanged = false;
    std::map<std::uint32_t, Slot> mEntrySectors;  // changed, with the first entry changed in each
};

}  // namespace fs::fat
