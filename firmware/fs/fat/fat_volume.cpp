/*
 * Takes a FAT volume through its life: installing, mounting, formatting, wiping and reporting. A
 * mount reads the geometry from sector 0, lets the table recover, and then either counts free
 * clusters or runs a check. What belongs to the mounted state lives in mStore, while mDescriptor,
 * mPreselection and mMedium outlast it, so format() and wipe() work without a mount.
 */
#include "fs/fat/fat_volume.h"

#include <atomic>

#include "cc/text.h"
#include "fs/fat/check.h"
#include "fs/fat/format.h"
#include "fs/volume/volume_table.h"

namespace fs::fat {
namespace {

// The name of a FAT volume's own lock, numbered among the FAT volumes' alone.
std::string nextLockName() {
    static std::atomic<unsigned> made = 0;
    // Numbers start at FAT_0000 and repeat after kLockNumbers volumes.
    return cc::format("FAT_%04d", static_cast<int>(made++ % FsVolume::kLockNumbers));
}

}  // namespace

void fatVolumeName(const VolumeDescriptor& descriptor) {
    volumeTable().install(std::make_shared<FatVolume>(descriptor), descriptor.numberHint);
}

// Preselection::of throws for sizes it does not accept, so a bad descriptor fails before the
// volume gets into the table.
FatVolume::FatVolume(const VolumeDescriptor& descriptor)
    : FsVolume(descriptor.name, VolumeKind::Fat, descriptor.readOnly, descriptor.lock, nextLockName),
      mDescriptor(descriptor),
      mPreselection(Preselection::of(descriptor)),
      mMedium(*this, descriptor) {}

void FatVolume::mount() {
    SectorBuffer bootSector(mDescriptor.sectorSize);
    mMedium.read(0, bootSector.bytes());
    auto store = std::make_unique<Store>(mMedium, Geometry::read(bootSector.bytes(), mDescriptor), mDescriptor);

    using enum Table::Finding;
    const Table::Finding finding = store->table.recover();
    if ((finding == CommitFinished || finding == NeedsCheck) && mDescriptor.onUnclean) {
        mDescriptor.onUnclean(name());
    }
    // A volume that a PC's check left at rest may still hold a cut rename, or entries that share their clusters.
    if ((finding == Clean || finding == CommitFinished) && (mDescriptor.readOnly || !needsCheckAtRest(*store))) {
        store->table.findFreeClusters();
    } else {
        checkVolume(*store);
    }
    mDescriptor.device->open();
    // A later format keeps the type and cluster size found here.
    mPreselection = {store->geometry.type, store->geometry.sectorsPerCluster};
    // Set last, so a mount that throws on the way leaves no half-prepared store behind.
    mStore = std::move(store);
}

void FatVolume::unmount() {
    mFiles.clear();
    // A File holds a reference to the Store, so none may be used after this.
    mStore.reset();
    mDescriptor.device->close();
}

void FatVolume::format(FormatDepth depth) {
    // Comes before the device is touched: an impossible layout throws while the old contents still
    // exist.
    const Geometry geometry = Geometry::layOut(mDescriptor, mPreselection);
    mDescriptor.device->format(depth);
    writeEmptyVolume(mMedium, geometry, mDescriptor);
}

void FatVolume::wipe() {
    mMedium.write(0, SectorBuffer(mDescriptor.sectorSize).bytes());
    mDescriptor.device->wipe();
}

void FatVolume::makeReadOnly() {
    FsVolume::makeReadOnly();
    mDescriptor.device->stop();
}

VolumeInfo FatVolume::info() {
    // Needs a mounted volume. Clusters are numbered from 2, so a limit of 3125 means 3123 blocks.
    const Geometry& geometry = mStore->geometry;
    const Table& table = mStore->table;
    return {.kind = kind(),
            .unitBytes = geometry.sectorSize,
            .blockBytes = geometry.clusterSize(),
            .totalBlocks = geometry.clusterLimit - kFirstCluster,
            .freeBlocks = table.freeCount() + table.releasedCount(),
            .availableBlocks = table.freeCount(),
            .commitCount = mStore->commits,
            .tableSectors = geometry.tableSectors,
            .cacheUnits = mStore->cacheSectors,
            .cacheHitPercent = mStore->cache.hitPercent(),
            .driver = mDescriptor.device->statistics()};
}

}  // namespace fs::fat
