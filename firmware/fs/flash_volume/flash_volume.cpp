/*
 * Sets up flash volumes and takes them through mounting, committing and unmounting. The
 * constructor fixes the geometry; mount puts a Store on the device and a DirectoryTree on that
 * Store, and unmount drops both. The calls that go through mStore need a mounted volume, while
 * format and wipe reach the device without it.
 */
#include "fs/flash_volume/flash_volume.h"

#include <algorithm>
#include <atomic>

#include "cc/text.h"
#include "fs/flash_volume/check.h"
#include "fs/volume/volume_table.h"

namespace fs::fvol {
namespace {

// The name of a flash volume's own lock, numbered among the flash volumes' alone.
std::string nextLockName() {
    // Atomic, so that volumes made at the same time get different counts. A count of 7 gives
    // VOL_0007, and names repeat after kLockNumbers volumes.
    static std::atomic<unsigned> made = 0;
    return cc::format("VOL_%04d", static_cast<int>(made++ % FsVolume::kLockNumbers));
}

constexpr std::uint32_t kDefaultCacheSectors = 20;

}  // namespace

void fvolVolumeName(const VolumeDescriptor& descriptor) {
    // The volume is built first, so a bad descriptor fails before install is called.
    volumeTable().install(std::make_shared<FlashVolume>(descriptor), descriptor.numberHint);
}

FlashVolume::FlashVolume(const VolumeDescriptor& descriptor)
    : FsVolume(descriptor.name, VolumeKind::Flash, descriptor.readOnly, descriptor.lock, nextLockName),
      mDescriptor(descriptor),
      mGeometry(
          Geometry::fit(descriptor.sectorSize, descriptor.firstSector, descriptor.sectorCount, descriptor.eraseUnit)) {
    const auto& indexes = descriptor.nameIndexes;
    require(!indexes || (indexes->fewestEntries <= indexes->mostEntries && indexes->indexes != 0), kInvalid);
}

void FlashVolume::mount() {
    // Store and tree stay local until the end, so a failure on the way leaves mStore and mTree as
    // they were.
    auto store = makeStore();
    store->load();
    auto tree = std::make_unique<DirectoryTree>(*store, mDescriptor.nameIndexes.value_or(NameIndexOptions{}));
    // Finishes removals that the last commit left pending. deleteRemoved has to move the head of
    // the list on, or this would not end.
    while (store->removalList != kNone) {
        tree->deleteRemoved(store->removalList);
    }
    // The check comes first, so that the removals of a damaged volume are not made durable.
    FvolCheck(*store, *tree);
    store->commit();
    mDescriptor.device->open();
    mStore = std::move(store);
    mTree = std::move(tree);
}

void FlashVolume::unmount() {
    // The tree was built on the store, so it goes first. Nothing is committed here.
    mTree.reset();
    mStore.reset();
    mDescriptor.device->close();
}

void FlashVolume::format(FormatDepth depth) {
    makeStore()->format(depth, name());
}

void FlashVolume::wipe() {
    if (!mDescriptor.device->wipe()) {
        Medium(*mDescriptor.device, mGeometry).invalidateControl();
    }
}

void FlashVolume::makeReadOnly() {
    FsVolume::makeReadOnly();
    mDescriptor.device->stop();
}

bool FlashVolume::maintain() {
    return mDescriptor.device->maintain();
}

void FlashVolume::commit() {
    mStore->commit();
}

bool FlashVolume::isClean() const {
    return mStore->isClean();
}

VolumeInfo FlashVolume::info() {
    const Geometry& geometry = mStore->geometry();
    return {.kind = kind(),
            .unitBytes = geometry.blockSize(),
            .blockBytes = geometry.blockSize(),
            .totalBlocks = geometry.blockCount,
            .freeBlocks = mStore->freeChain.count(),
            .availableBlocks = mStore->availableBlocks(),
            .commitCount = mStore->commitCount(),
            .tableSectors = geometry.tableSectors,
            .cacheUnits = mStore->data.sectors(),
            .cacheHitPercent = mStore->data.hitPercent(),
            .driver = mDescriptor.device->statistics()};
}

std::unique_ptr<Store> FlashVolume::makeStore() const {
    const auto& kiB = mDescriptor.dataCacheKiB;
    // 4 KiB with sectors of 512 bytes makes 8 cache sectors. A size below one sector, even 0,
    // still gives one; only an absent size selects the default.
    const std::uint32_t cacheSectors =
        kiB ? std::max<std::uint32_t>(*kiB * 1024 / mGeometry.sectorSize, 1) : kDefaultCacheSectors;
    return std::make_unique<Store>(*mDescriptor.device, mGeometry, cacheSectors, mDescriptor.writeThrough);
}

}  // namespace fs::fvol
