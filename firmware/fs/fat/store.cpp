/*
 * Moves file data and directory entries between a volume's operations and the medium, and decides
 * in which order changes get there. Sectors with changed entries are noted in mEntrySectors and
 * held back: a commit writes the other cached changes first and lets the table's commit call for
 * the entries. makeRoomFor() has to run before the cache takes in another sector, as it keeps that
 * order when the cache is full. Runs of whole sectors go past the cache, and commits counts the
 * commits that were completed.
 */
#include "fs/fat/store.h"

#include <algorithm>

namespace fs::fat {
namespace {

constexpr std::uint32_t kBytesPerKiB = 1024;
constexpr std::uint32_t kTableCacheUnit = 512;  // the descriptor counts the table's cache in these
constexpr std::uint32_t kFewestTableCacheSectors = 2;

std::uint32_t cacheSectorsFor(const Geometry& geometry, const VolumeDescriptor& descriptor) {
    constexpr std::uint32_t kForFixedRoot = 5;
    std::uint32_t sectors = geometry.type == FatType::Fat32 ? 0 : kForFixedRoot;
    for (const std::uint32_t kiB : descriptor.clusterCacheKiB) {
        // Each cache counts for at least one cluster: 4 KiB in sectors of 512 bytes makes 8
        // sectors, but a cluster of 16 raises that to 16.
        sectors += std::max(kiB * kBytesPerKiB / geometry.sectorSize, geometry.sectorsPerCluster);
    }
    return sectors;
}

std::uint32_t tableCacheSectorsFor(const Geometry& geometry, const VolumeDescriptor& descriptor) {
    return std::max(descriptor.tableCacheUnits * kTableCacheUnit / geometry.sectorSize, kFewestTableCacheSectors);
}

}  // namespace

// The cache's callbacks capture this, so a Store has to stay where it was built.
Store::Store(const Medium& where, const Geometry& layout, const VolumeDescriptor& descriptor)
    : medium(where),
      geometry(layout),
      cacheSectors(cacheSectorsFor(layout, descriptor)),
      table(medium, geometry, tableCacheSectorsFor(layout, descriptor)),
      cache(
          cacheSectors, layout.sectorSize,
          [this](std::uint32_t sector, cc::ByteSpan contents) { medium.read(sector, contents); },
          [this](std::uint32_t sector, cc::ByteView contents) { medium.write(sector, contents); }),
      mWork(layout.clusterSize()),
      mWriteThrough(descriptor.writeThrough),
      mKeepsAccessDates(descriptor.keepsAccessDates) {}

cc::ByteView Store::view(const Slot& slot) {
    makeRoomFor(slot.sector);
    // The slot names the sector, and its position gives the place within it: with 512-byte
    // sectors, position 20 lies at 640 % 512 = 128.
    return cache.view(slot.sector).subspan(slot.position * kEntrySize % geometry.sectorSize, kEntrySize);
}

cc::ByteSpan Store::change(const Slot& slot) {
    require(!medium.isReadOnly(), kReadOnly);
    makeRoomFor(slot.sector);
    // Set after makeRoomFor(), whose commit would clear it again.
    mChanged = true;
    if (const auto [known, isNew] = mEntrySectors.try_emplace(slot.sector, slot); !isNew) {
        known->second = std::min(known->second, slot);
    }
    return cache.change(slot.sector).subspan(slot.position * kEntrySize % geometry.sectorSize, kEntrySize);
}

void Store::update(const Slot& slot, const Entry& entry) {
    if (entry != entryAt(slot)) {
        entry.encode(change(slot));
    }
}

void Store::stampAccess(Entry& entry) const {
    if (mKeepsAccessDates && !medium.isReadOnly()) {
        entry.accessDate = Stamp::now().date;
    }
}

Cluster Store::allocate() {
    // Released clusters can be handed out only after a commit, so when nothing else is free and
    // some are waiting, that commit comes first.
    if (table.freeCount() == 0 && table.releasedCount() != 0) {
        commit();
    }
    return table.allocate();
}

void Store::releaseChain(Cluster first) {
    // A chain that runs in a circle ends at the entry that was freed first.
    for (Cluster cluster = first; geometry.isCluster(cluster);) {
        const std::uint32_t next = table.get(cluster);
        if (next == kFree || next == kBadCluster) {
            break;
        }
        // Without this, old changes in the cache could later be written over whatever the cluster
        // holds next.
        cache.drop(geometry.sectorOf(cluster), geometry.sectorsPerCluster);
        table.release(cluster);
        cluster = next;
    }
}

void Store::endChainAt(Cluster last) {
    if (const std::uint32_t rest = table.get(last); rest != kEndOfChain) {
        // The chain is cut first, so it does not lead into clusters that are being released.
        table.set(last, kEndOfChain);
        releaseChain(rest);
    }
}

void Store::read(std::uint32_t sector, std::uint32_t offset, cc::ByteSpan bytes) {
    while (!bytes.empty()) {
        sector += offset / geometry.sectorSize;
        offset %= geometry.sectorSize;
        const auto [size, whole] = nextStep(offset, bytes);
        if (whole) {
            const cc::ByteSpan buffer = (isBufferAligned(bytes) ? bytes : mWork.bytes()).first(size);
            medium.read(sector, buffer);
            // The cache may hold newer contents than the medium, so its changes are laid over what
            // was read.
            cache.overlayChanges(sector, buffer);
            if (buffer.data() != bytes.data()) {
                std::ranges::copy(buffer, bytes.begin());
            }
        } else {
            makeRoomFor(sector);
            std::ranges::copy(cache.view(sector).subspan(offset, size), bytes.begin());
        }
        offset += static_cast<std::uint32_t>(size);
        bytes = bytes.subspan(size);
    }
}

void Store::write(std::uint32_t sector, std::uint32_t offset, cc::ByteView bytes) {
    mChanged = true;
    while (!bytes.empty()) {
        sector += offset / geometry.sectorSize;
        offset %= geometry.sectorSize;
        const auto [size, whole] = nextStep(offset, bytes);
        cc::ByteView piece = bytes.first(size);
        if (whole) {
            if (!isBufferAligned(piece)) {
                std::ranges::copy(piece, mWork.bytes().begin());
                piece = mWork.bytes().first(size);
            }
            // A changed copy left in the cache would later overwrite this piece.
            cache.drop(sector, static_cast<std::uint32_t>(size / geometry.sectorSize));
            medium.write(sector, piece);
        } else {
            makeRoomFor(sector);
            std::ranges::copy(piece, cache.change(sector).subspan(offset).begin());
        }
        offset += static_cast<std::uint32_t>(size);
        bytes = bytes.subspan(size);
    }
}

void Store::startDirectoryCluster(Cluster cluster, std::span<const Entry> entries) {
    // Zeros behind the given entries read as kEndMark, so what the cluster held before does not
    // show up as entries. The entries have to fit in one cluster.
    std::ranges::fill(mWork.bytes(), std::uint8_t{0});
    for (std::size_t i = 0; i < entries.size(); ++i) {
        entries[i].encode(mWork.bytes().subspan(i * kEntrySize));
    }
    write(geometry.sectorOf(cluster), 0, mWork.bytes());
}

void Store::commit(bool goesOn) {
    if (!isClean()) {
        writeData();
        // File data is written before the table and the entries that make it reachable. If the
        // table's commit fails, the lines below are skipped and the store still counts as changed.
        table.commit([this] { writeEntries(); }, goesOn);
        mChanged = false;
        ++commits;
    }
}

void Store::commitPoint() {
    if (mWriteThrough) {
        commit();
    }
}

void Store::commitPending() {
    if (table.hasAllocated() || !mEntrySectors.empty()) {
        commit();
    }
}

void Store::writeBack() {
    writeData();
    // Puts the data on the medium before entries that may point at it. The table is not committed
    // here, so commits does not rise.
    medium.flush();
    writeEntries();
}

void Store::writeData() {
    cache.writeBack([this](std::uint32_t sector) { return !isEntrySector(sector); });
}

// One sector at a time, in the order of their entries: a long name that begins in one sector and ends in the next
// must not reach the medium without its first part.
void Store::writeEntries() {
    std::vector<std::pair<Slot, std::uint32_t>> order;
    for (const auto& [sector, first] : mEntrySectors) {
        order.emplace_back(first, sector);
    }
    std::ranges::sort(order);
    for (const auto& [first, sector] : order) {
        if (cache.isChanged(sector)) {
            cache.writeIfCached(sector);
            medium.flush();
        }
    }
    mEntrySectors.clear();
}

// A cache full of changes writes the oldest to make room. So file data goes first, and then an entry, but only after
// the data that it may point at, and only with a commit while it may name clusters that the committed table does not
// link yet. That commit comes in the middle of an operation, which goes on as a change.
void Store::makeRoomFor(std::uint32_t sector) {
    if (cache.changedCount() < cache.capacity() || cache.isChanged(sector)) {
        return;
    }
    writeData();
    if (cache.changedCount() < cache.capacity()) {
        return;
    }
    if (table.hasAllocated()) {
        commit(true);
    } else {
        medium.flush();
    }
}

// Splits a transfer into partial sectors and runs of whole ones. With 512-byte sectors, 1500 bytes
// from offset 100 go as 412 through the cache, 1024 directly and 64 through the cache. An
// unaligned buffer gets at most one cluster per step, the length of mWork.
std::pair<std::size_t, bool> Store::nextStep(std::uint32_t offset, cc::ByteView bytes) const {
    if (offset != 0 || bytes.size() < geometry.sectorSize) {
        return {std::min<std::size_t>(bytes.size(), geometry.sectorSize - offset), false};
    }
    const std::size_t size = bytes.size() - bytes.size() % geometry.sectorSize;
    return {isBufferAligned(bytes) ? size : std::min<std::size_t>(size, geometry.clusterSize()), true};
}

}  // namespace fs::fat
