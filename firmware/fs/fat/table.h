// The file allocation table, and the protocol that keeps one of its two copies sound at all times.
//
// Changes go to the second copy, the working one; a commit brings the first up to date. On FAT32 that names one table
// as the only one in use, that one is the committed copy and the first of the others the working one. Each copy has a
// clean bit in its first sector, from which a mount tells how far things had come (docs/fat-volumes.md).
#pragma once

#include <functional>
#include <vector>

#include "fs/fat/geometry.h"
#include "fs/fat/medium.h"
#include "fs/volume/unit_cache.h"

namespace fs::fat {

// The marks of all three types are widened to these.
constexpr std::uint32_t kFree = 0;
constexpr std::uint32_t kBadCluster = 0x0FFFFFF7;
constexpr std::uint32_t kEndOfChain = 0x0FFFFFF8;

class Table {
public:
    enum class Finding { Clean, CommitFinished, NeedsCheck, CopiesDiffered };

    Table(const Medium& medium, const Geometry& geometry, std::uint32_t cacheSectors);

    // The first call of a mount: makes the copies agree.
    [[nodiscard]] Finding recover();
    // The second, unless the check finds the free clusters instead. A mount at rest has counted them while it
    // compared the copies, and reads nothing more.
    void findFreeClusters();
    // For a check, which finds them itself.
    void forgetFreeClusters();
    void setFree(Cluster cluster);

    // Whatever the entry holds, sound or not.
    [[nodiscard]] std::uint32_t peek(Cluster cluster);
    // Fails with kInconsistent for a value that is neither a cluster nor a mark.
    [[nodiscard]] std::uint32_t get(Cluster cluster);
    void set(Cluster cluster, std::uint32_t value);
    // From now until the next commit, a power loss makes the next mount check the volume.
    void beginChange();

    // Takes a cluster as a chain of its own. Fails with kNoSpace.
    [[nodiscard]] Cluster allocate();
    // The cluster can be had again after the next commit, since until then the committed copy needs it.
    void release(Cluster cluster);

    // `writeEntries` runs once the working copy is on the medium and a mount would finish the commit. A commit in the
    // middle of an operation `goesOn`: it leaves the working copy marked unclean, so that a power loss before the end
    // of the operation still makes the next mount check the volume.
    void commit(const std::function<void()>& writeEntries, bool goesOn = false);

    [[nodiscard]] bool isChanged() const { return mChanged; }
    [[nodiscard]] bool hasAllocated() const { return mHasAllocated; }
    [[nodiscard]] std::uint32_t freeCount() const { return mFreeCount; }
    [[nodiscard]] std::uint32_t releasedCount() const { return mReleasedCount; }
    // Grows with every cluster released, which may have cut a chain that someone is following.
    [[nodiscard]] std::uint32_t releases() const { return mReleases; }

private:
    // A read-only volume whose copies differ is read from the committed one, as other systems read it, and never
    // changed.
    [[nodiscard]] bool hasTwoCopies() const { return mGeometry.tableCount >= 2 && !mReadsCommittedCopy; }
    // The first, unless the volume names another table as the one in use, which is then the one that others read.
    [[nodiscard]] std::uint32_t committedCopy() const { return mGeometry.tableSector(mGeometry.activeTable); }
    [[nodiscard]] std::uint32_t workingCopy() const {
        return hasTwoCopies() ? mGeometry.tableSector(mGeometry.activeTable == 0 ? 1 : 0) : committedCopy();
    }
    [[nodiscard]] std::uint32_t valueMask() const;

    // The bytes that hold an entry. Those of FAT12 hold half a byte of a neighbour too, and may lie in two sectors.
    struct Field {
        std::uint32_t offset;
        std::uint32_t size;
        std::uint32_t shift;
    };
    [[nodiscard]] Field fieldOf(Cluster cluster) const;
    [[nodiscard]] std::uint32_t load(Field field);
    // Of the bits of an entry, what `peek` gives.
    [[nodiscard]] std::uint32_t widen(std::uint32_t bits) const;
    class FreeCounter;
    // Reads a copy in pieces of a cluster, in order, until `use` gives false.
    void forEachPiece(std::uint32_t copy, const std::function<bool(std::uint32_t, cc::ByteView)>& use);

    [[nodiscard]] bool isMarkedClean(cc::ByteView firstSector) const;
    void writeFirstSector(std::uint32_t copy, bool clean);
    void forgetInfoCounts();
    [[nodiscard]] bool copiesDiffer();
    void copyRest(std::uint32_t from, std::uint32_t to);
    void discardReleased();

    const Medium& mMedium;
    const Geometry& mGeometry;
    SectorBuffer mFirstSector;  // never in the cache, because its writes are the steps of the protocol
    UnitCache mCache;
    bool mFitsInCache;
    std::vector<bool> mChangedSectors;
    std::vector<std::uint32_t> mFree;  // a bit for each cluster
    std::vector<bool> mReleased;
    std::uint32_t mFreeCount = 0;
    std::uint32_t mReleasedCount = 0;
    std::uint32_t mReleases = 0;
    std::size_t mSearchWord = 0;
    bool mChanged = false;
    bool mHasAllocated = false;
    bool mInfoForgotten = false;
    bool mReadsCommittedCopy = false;
    bool mFreeCounted = false;
};

}  // namespace fs::fat
