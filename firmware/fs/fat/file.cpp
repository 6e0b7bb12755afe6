/*
 * Reads, writes and resizes a file along its cluster chain. Each pass of read() or put() asks
 * runAt for a stretch of consecutive clusters, moves that much data and advances the caller's
 * position. Size and first cluster are kept in the short entry, which is fetched through the slot
 * and updated after a change; mFirst and mClusters hold the state of the chain in memory.
 */
#include "fs/fat/file.h"

#include <utility>

namespace fs::fat {

// With clusters of 4096 bytes, a size of 4097 counts as 2 clusters. An empty file that has a first
// cluster counts as 1, so that cluster is used before another is allocated.
File::File(Store& store, const Slot& where)
    : slot(where),
      mStore(store),
      mWalker([&store](Cluster cluster) {
          const std::uint32_t next = store.table.get(cluster);
          // An end mark met here means that the chain is shorter than the entry's size claims.
          require(store.geometry.isCluster(next), kInconsistent);
          return next;
      }),
      mFirst(entry().first),
      mClusters(std::max<std::uint32_t>(divideRoundingUp(entry().size, store.geometry.clusterSize()), mFirst != 0)) {}

bool File::read(std::uint32_t& position, cc::ByteSpan& rest) {
    Entry own = entry();
    while (!rest.empty() && position < own.size) {
        const Run run = runAt(position, std::min<std::size_t>(rest.size(), own.size - position));
        mStore.read(run.sector, run.offset, rest.first(run.size));
        position += run.size;
        rest = rest.subspan(run.size);
        mStore.stampAccess(own);
    }
    mStore.update(slot, own);
    return !rest.empty();
}

void File::write(std::uint32_t& position, cc::ByteView& rest) {
    // Subtracting keeps the sum of position and length from wrapping.
    require(position <= kLargestSize && rest.size() <= kLargestSize - position, kTooLarge);
    fillUpTo(position);
    put(position, rest);
}

void File::setLength(std::uint32_t length) {
    const Entry own = entry();
    require(length <= own.size || !own.isReadOnly(), kNotPermitted);
    if (length >= own.size) {
        require(length <= kLargestSize, kTooLarge);
        fillUpTo(length);
        return;
    }
    // As a removal: the entry is on the medium before a commit can give the clusters back.
    mStore.commitPending();
    const std::uint32_t kept = divideRoundingUp(length, mStore.geometry.clusterSize());
    if (kept != 0) {
        mStore.endChainAt(clusterAt(kept - 1));
    } else {
        mStore.releaseChain(std::exchange(mFirst, 0));
    }
    mClusters = kept;
    // The walker may remember clusters that have just been cut off.
    mWalker.forget();

    Entry changed = entry();
    changed.first = mFirst;
    changed.size = length;
    changed.modified = Stamp::now();
    mStore.stampAccess(changed);
    mStore.update(slot, changed);
    mStore.writeBack();
}

// With clusters of 4096 bytes, position 5000 and 10000 bytes wanted, the run starts 904 bytes into
// cluster 1 of the file. Its size grows from 3192 to 7288 to 11384 while the clusters are
// neighbours, and is cut to 10000. A new cluster that is no neighbour ends the run but stays in
// the chain for the next one.
File::Run File::runAt(std::uint32_t position, std::size_t most) {
    const std::uint32_t clusterSize = mStore.geometry.clusterSize();
    const std::uint32_t index = position / clusterSize;
    const Cluster first = clusterAt(index);
    std::size_t size = clusterSize - position % clusterSize;
    for (std::uint32_t count = 1; size < most; ++count, size += clusterSize) {
        // What has been gathered must be written before a full volume commits or refuses.
        const bool canGoOn = index + count < mClusters || mStore.table.freeCount() != 0;
        if (!canGoOn || clusterAt(index + count) != first + count) {
            break;
        }
    }
    return {mStore.geometry.sectorOf(first), position % clusterSize, static_cast<std::uint32_t>(std::min(size, most))};
}

Cluster File::clusterAt(std::uint32_t index) {
    if (index == mClusters) {
        addCluster();
    }
    require(mStore.geometry.isCluster(mFirst), kInconsistent);
    return mWalker.linkAt(index, mFirst, mClusters);
}

// Where the last cluster already links to another, because the chain is longer than the size
// needs, that one is taken over and nothing is allocated.
void File::addCluster() {
    if (mClusters == 0) {
        mFirst = mStore.allocate();
    } else if (const Cluster last = clusterAt(mClusters - 1); mStore.table.get(last) == kEndOfChain) {
        mStore.table.set(last, mStore.allocate());
    }
    ++mClusters;
}

void File::put(std::uint32_t& position, cc::ByteView& rest) {
    while (!rest.empty()) {
        const Run run = runAt(position, rest.size());
        mStore.write(run.sector, run.offset, rest.first(run.size));
        position += run.size;
        rest = rest.subspan(run.size);

        // Updated after each run, so the size never covers bytes that have not been written to the
        // store.
        Entry own = entry();
        own.first = mFirst;
        own.size = std::max(own.size, position);
        own.modified = Stamp::now();
        mStore.update(slot, own);
    }
}

void File::fillUpTo(std::uint32_t length) {
    std::uint32_t position = entry().size;
    if (position >= length) {
        return;
    }
    SectorBuffer zeros(mStore.geometry.clusterSize());
    while (position < length) {
        const std::uint32_t room = mStore.geometry.clusterSize() - position % mStore.geometry.clusterSize();
        cc::ByteView piece = zeros.bytes().first(std::min(room, length - position));
        put(position, piece);
    }
}

}  // namespace fs::fat
