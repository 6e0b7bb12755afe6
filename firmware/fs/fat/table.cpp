#include "fs/fat/table.h"

#include <algorithm>
#include <array>
#include <bit>
#include <utility>

namespace fs::fat {
namespace {

constexpr std::uint32_t kWordBits = 32;
constexpr std::uint32_t kFat32Mask = 0x0FFFFFFF;

struct CleanBit {
    std::size_t byte;
    std::uint8_t mask;
};

CleanBit cleanBitOf(FatType type) {
    return type == FatType::Fat12 ? CleanBit{2, 0x80} : type == FatType::Fat16 ? CleanBit{3, 0x80} : CleanBit{7, 0x08};
}

}  // namespace

// Reads the table's pieces in their order, each piece once, and takes each entry whole: one of FAT12 may begin in the
// last byte of a piece.
class Table::FreeCounter {
public:
    explicit FreeCounter(Table& table)
        : mTable(table), mValidates(table.mFitsInCache || table.mGeometry.type == FatType::Fat12) {}

    void add(std::uint32_t sector, cc::ByteView piece) {
        // Offsets in the table, which are those of `Field`.
        const std::uint32_t start = sector * mTable.mGeometry.sectorSize;
        const auto end = static_cast<std::uint32_t>(start + piece.size());
        for (; mNext < mTable.mGeometry.clusterLimit; ++mNext) {
            const Field field = mTable.fieldOf(mNext);
            if (field.offset + field.size > end) {
                break;
            }
            std::uint32_t bits = 0;
            for (std::uint32_t i = field.size; i-- != 0;) {
                const std::uint32_t at = field.offset + i;
                bits = bits << 8 | (at < start ? mCarried[at - mCarriedFrom] : piece[at - start]);
            }
            count(mNext, mTable.widen(bits >> field.shift));
        }
        if (mNext == mTable.mGeometry.clusterLimit) {
            return;
        }
        mCarriedFrom = mTable.fieldOf(mNext).offset;
        for (std::uint32_t at = std::max(mCarriedFrom, start); at < end; ++at) {
            mCarried[at - mCarriedFrom] = piece[at - start];
        }
    }

private:
    void count(Cluster cluster, std::uint32_t value) {
        require(!mValidates || value < mTable.mGeometry.clusterLimit || value >= kBadCluster, kInconsistent);
        if (value == kFree) {
            mTable.setFree(cluster);
        }
    }

    Table& mTable;
    const bool mValidates;
    Cluster mNext = kFirstCluster;
    std::array<std::uint8_t, sizeof(std::uint32_t)> mCarried{};  // of the entry that the last piece began
    std::uint32_t mCarriedFrom = 0;
};

Table::Table(const Medium& medium, const Geometry& geometry, std::uint32_t cacheSectors)
    : mMedium(medium),
      mGeometry(geometry),
      mFirstSector(geometry.sectorSize),
      mCache(
          std::min(cacheSectors, geometry.tableSectors), geometry.sectorSize,
          [this](std::uint32_t sector, cc::ByteSpan contents) { mMedium.read(workingCopy() + sector, contents); },
          [this](std::uint32_t sector, cc::ByteView contents) { mMedium.write(workingCopy() + sector, contents); }),
      mFitsInCache(geometry.tableSectors <= cacheSectors),
      mChangedSectors(geometry.tableSectors),
      mFree(divideRoundingUp(geometry.clusterLimit, kWordBits)),
      mReleased(geometry.clusterLimit) {}

Table::Finding Table::recover() {
    mMedium.read(workingCopy(), mFirstSector.bytes());
    if (!hasTwoCopies()) {
        return Finding::Clean;
    }
    SectorBuffer committed(mGeometry.sectorSize);
    mMedium.read(committedCopy(), committed.bytes());
    const bool workingIsClean = isMarkedClean(mFirstSector.bytes());

    if (!isMarkedClean(committed.bytes())) {
        // A commit was under way, so the working copy is whole. The committed one stays unclean until it is too.
        copyRest(workingCopy(), committedCopy());
        writeFirstSector(committedCopy(), true);
        mChanged = !workingIsClean;
        return workingIsClean ? Finding::CommitFinished : Finding::NeedsCheck;
    }
    // Other systems read the committed copy (the first, or the one in use) and write both, and know nothing of the
    // clean bits. Where the copies differ although both are marked clean, another system has left them so, and the
    // committed copy is what it went by.
    if (workingIsClean && !copiesDiffer()) {
        return Finding::Clean;
    }
    if (workingIsClean && mMedium.isReadOnly()) {
        mReadsCommittedCopy = true;
        std::ranges::copy(committed.bytes(), mFirstSector.bytes().begin());
        return Finding::Clean;
    }
    std::ranges::copy(committed.bytes(), mFirstSector.bytes().begin());
    beginChange();
    copyRest(committedCopy(), workingCopy());
    return workingIsClean ? Finding::CopiesDiffered : Finding::NeedsCheck;
}

// A bad cluster stays out of use. Other systems mount a volume that has some, and so does this one, whatever its type.
void Table::findFreeClusters() {
    if (mFreeCounted) {
        return;
    }
    FreeCounter counter(*this);
    forEachPiece(workingCopy(), [&](std::uint32_t sector, cc::ByteView piece) {
        counter.add(sector, piece);
        return true;
    });
}

void Table::forgetFreeClusters() {
    std::ranges::fill(mFree, 0);
    mFreeCount = 0;
    mFreeCounted = false;
}

void Table::setFree(Cluster cluster) {
    std::uint32_t& word = mFree[cluster / kWordBits];
    const std::uint32_t bit = std::uint32_t{1} << cluster % kWordBits;
    mFreeCount += (word & bit) == 0 ? 1 : 0;
    word |= bit;
}

std::uint32_t Table::peek(Cluster cluster) {
    const Field field = fieldOf(cluster);
    return widen(load(field) >> field.shift);
}

std::uint32_t Table::widen(std::uint32_t bits) const {
    const std::uint32_t value = bits & valueMask();
    const std::uint32_t widened = value | (kFat32Mask & ~valueMask());
    return widened < kBadCluster ? value : std::min(widened, kEndOfChain);
}

std::uint32_t Table::get(Cluster cluster) {
    const std::uint32_t value = peek(cluster);
    require(value < mGeometry.clusterLimit || value >= kBadCluster, kInconsistent);
    return value;
}

void Table::set(Cluster cluster, std::uint32_t value) {
    beginChange();
    const Field field = fieldOf(cluster);
    const std::uint32_t mask = valueMask() << field.shift;
    std::uint32_t bits = (load(field) & ~mask) | (value << field.shift & mask);
    for (std::uint32_t offset = field.offset; offset < field.offset + field.size; ++offset, bits >>= 8) {
        const std::uint32_t sector = offset / mGeometry.sectorSize;
        const cc::ByteSpan bytes = sector == 0 ? mFirstSector.bytes() : mCache.change(sector);
        bytes[offset % mGeometry.sectorSize] = static_cast<std::uint8_t>(bits);
        mChangedSectors[sector] = true;
    }
}

void Table::beginChange() {
    if (!mChanged) {
        forgetInfoCounts();
    }
    if (!mChanged && hasTwoCopies()) {
        writeFirstSector(workingCopy(), false);
    }
    mChanged = true;
}

Cluster Table::allocate() {
    require(mFreeCount != 0, kNoSpace);
    while (mFree[mSearchWord] == 0) {
        mSearchWord = (mSearchWord + 1) % mFree.size();
    }
    std::uint32_t& word = mFree[mSearchWord];
    const auto cluster = static_cast<Cluster>(mSearchWord * kWordBits + static_cast<unsigned>(std::countr_zero(word)));
    require(peek(cluster) == kFree, kInconsistent);
    set(cluster, kEndOfChain);
    word &= word - 1;
    --mFreeCount;
    mHasAllocated = true;
    return cluster;
}

void Table::release(Cluster cluster) {
    set(cluster, kFree);
    mReleasedCount += mReleased[cluster] ? 0 : 1;
    mReleased[cluster] = true;
    ++mReleases;
}

void Table::commit(const std::function<void()>& writeEntries, bool goesOn) {
    mCache.writeBack();
    if (mChangedSectors[0]) {
        mMedium.write(workingCopy(), mFirstSector.bytes());
    }
    // From the committed copy's unclean mark on, a mount takes the working copy as it finds it, so that copy, and the
    // new clusters that it links, are on the medium before the mark: a device may lose unflushed writes in any order,
    // and a directory, whose chain no size ends, would else be linked to a new cluster whose emptying was lost, and
    // show what a removed file had left there as entries.
    mMedium.flush();
    if (mChanged && hasTwoCopies()) {
        // From here a mount takes the working copy and checks the entries against it. Other systems' checkers go by
        // the committed copy whatever its mark, and fsck.fat clears the mark, so that copy is whole before the entries
        // that point at new clusters come, while those that gave clusters back are on the medium already.
        writeFirstSector(committedCopy(), false);
        for (std::uint32_t sector = 1; sector < mGeometry.tableSectors; ++sector) {
            if (mChangedSectors[sector]) {
                mMedium.write(committedCopy() + sector, mCache.view(sector));
            }
        }
        mMedium.flush();
        writeEntries();
        if (!goesOn) {
            writeFirstSector(workingCopy(), true);
        }
        writeFirstSector(committedCopy(), true);
    } else {
        writeEntries();
    }
    mChangedSectors.assign(mChangedSectors.size(), false);
    mChanged = goesOn && hasTwoCopies();
    mHasAllocated = false;
    discardReleased();
}

std::uint32_t Table::valueMask() const {
    return mGeometry.type == FatType::Fat32 ? kFat32Mask : (std::uint32_t{1} << mGeometry.bitsPerEntry()) - 1;
}

Table::Field Table::fieldOf(Cluster cluster) const {
    const std::uint64_t bit = std::uint64_t{cluster} * mGeometry.bitsPerEntry();
    return {.offset = static_cast<std::uint32_t>(bit / 8),
            .size = divideRoundingUp<std::uint32_t>(mGeometry.bitsPerEntry(), 8),
            .shift = static_cast<std::uint32_t>(bit % 8)};
}

std::uint32_t Table::load(Field field) {
    std::uint32_t bits = 0;
    cc::ByteView rest;
    for (std::uint32_t i = 0; i < field.size; ++i, rest = rest.subspan(1)) {
        if (rest.empty()) {
            const std::uint32_t sector = (field.offset + i) / mGeometry.sectorSize;
            rest = sector == 0 ? mFirstSector.bytes() : mCache.view(sector);
            rest = rest.subspan((field.offset + i) % mGeometry.sectorSize);
        }
        bits |= std::uint32_t{rest.front()} << 8 * i;
    }
    return bits;
}

bool Table::isMarkedClean(cc::ByteView firstSector) const {
    const CleanBit bit = cleanBitOf(mGeometry.type);
    return (firstSector[bit.byte] & bit.mask) != 0;
}

// The image stays that of the working copy, whose clean bit must not reach the medium set before the entries have.
void Table::writeFirstSector(std::uint32_t copy, bool clean) {
    const CleanBit bit = cleanBitOf(mGeometry.type);
    std::uint8_t& byte = mFirstSector.bytes()[bit.byte];
    const std::uint8_t working = byte;
    byte = static_cast<std::uint8_t>(clean ? byte | bit.mask : byte & ~bit.mask);
    mMedium.write(copy, mFirstSector.bytes());
    mMedium.flush();
    if (copy != workingCopy()) {
        byte = working;
    }
}

// Before the first change, so that the counts are never stale on the medium.
void Table::forgetInfoCounts() {
    if (mGeometry.infoSector == 0 || std::exchange(mInfoForgotten, true)) {
        return;
    }
    SectorBuffer info(mGeometry.sectorSize);
    mMedium.read(mGeometry.infoSector, info.bytes());
    const cc::ByteSpan counts = info.bytes().subspan(kInfoSignatureOffset + kInfoSignature.size(), 8);
    const bool isInfo =
        std::ranges::equal(info.bytes().first(kInfoLeadSignature.size()), cc::asBytes(kInfoLeadSignature)) &&
        std::ranges::equal(info.bytes().subspan(kInfoSignatureOffset, kInfoSignature.size()),
                           cc::asBytes(kInfoSignature));
    const bool isUnknown = cc::loadLe<std::uint32_t>(counts) == kUnknownCount &&
                           cc::loadLe<std::uint32_t>(counts.subspan(4)) == kUnknownCount;
    if (isInfo && !isUnknown) {
        cc::storeLe(counts, kUnknownCount);
        cc::storeLe(counts.subspan(4), kUnknownCount);
        mMedium.write(mGeometry.infoSector, info.bytes());
        mMedium.flush();
    }
}

// Counts the free clusters on the way, so that a mount at rest reads each copy once.
bool Table::copiesDiffer() {
    SectorBuffer working(mGeometry.clusterSize());
    FreeCounter counter(*this);
    bool differ = false;
    forEachPiece(committedCopy(), [&](std::uint32_t sector, cc::ByteView committed) {
        const cc::ByteSpan piece = working.bytes().first(committed.size());
        mMedium.read(workingCopy() + sector, piece);
        differ = !std::ranges::equal(committed, piece);
        if (!differ) {
            counter.add(sector, committed);
        }
        return !differ;
    });
    mFreeCounted = !differ;
    return differ;
}

void Table::forEachPiece(std::uint32_t copy, const std::function<bool(std::uint32_t, cc::ByteView)>& use) {
    SectorBuffer buffer(mGeometry.clusterSize());
    for (std::uint32_t sector = 0; sector < mGeometry.tableSectors; sector += mGeometry.sectorsPerCluster) {
        const std::size_t size =
            std::min(mGeometry.sectorsPerCluster, mGeometry.tableSectors - sector) * mGeometry.sectorSize;
        mMedium.read(copy + sector, buffer.bytes().first(size));
        if (!use(sector, buffer.bytes().first(size))) {
            return;
        }
    }
}

// All but the first sector, in pieces of a cluster.
void Table::copyRest(std::uint32_t from, std::uint32_t to) {
    SectorBuffer source(mGeometry.clusterSize());
    SectorBuffer scratch(mGeometry.clusterSize());
    for (std::uint32_t sector = 1; sector < mGeometry.tableSectors; sector += mGeometry.sectorsPerCluster) {
        const std::size_t size =
            std::min(mGeometry.sectorsPerCluster, mGeometry.tableSectors - sector) * mGeometry.sectorSize;
        mMedium.read(from + sector, source.bytes().first(size));
        mMedium.update(to + sector, source.bytes().first(size), scratch.bytes().first(size));
    }
    mMedium.flush();
}

void Table::discardReleased() {
    for (Cluster cluster = kFirstCluster; mReleasedCount != 0; ++cluster) {
        const Cluster first = cluster;
        for (; mReleasedCount != 0 && mReleased[cluster]; ++cluster, --mReleasedCount) {
            mReleased[cluster] = false;
            setFree(cluster);
        }
        if (cluster != first) {
            mMedium.discard(mGeometry.sectorOf(first), (cluster - first) * mGeometry.sectorsPerCluster);
        }
    }
}

}  // namespace fs::fat
