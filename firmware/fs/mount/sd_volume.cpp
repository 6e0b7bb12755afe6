/*
 * Replaces the volume of an earlier card by that of the present one. Under the root lock,
 * mountSdVolume() removes a leftover "sd0", describes the new volume from sector 0, installs it
 * and mounts it. Progress goes to the console, together with an event line for each removal and
 * insertion.
 */
#include "fs/mount/sd_volume.h"

#include <cstring>

#include "fs/drivers/sd_card.h"
#include "fs/fat/fat_volume.h"
#include "fs/mount/partition_table.h"
#include "fs/port/port.h"
#include "fs/volume/sector_buffer.h"
#include "fs/volume/volume_manager.h"
#include "fs/volume/volume_table.h"

namespace fs {
namespace {

constexpr const char* kName = "sd0";

enum class CardEvent { Inserted = 10, Removed = 11 };

void announce(CardEvent event) {
    DoruduRIVPrintf("DoruduRIVSdEvent: %s, %d\n", kName, static_cast<int>(event));
}

// Sector 0 is read from the start of the card, and the partition found there bounds the volume.
// For 900 sectors from 100 on a card of 1000, firstSector is 100, sectorCount 900 and
// deviceSectors still 1000.
fat::VolumeDescriptor describeVolume(const std::shared_ptr<sd::Card>& card) {
    const sd::CardProperties& properties = card->properties();
    SectorBuffer sector0(sd::kSectorSize);
    card->read(0, sector0.bytes());
    const Partition partition = findVolumePartition(sector0.bytes(), properties.sectorCount);
    return {
        .device = card,
        .name = kName,
        .lock = &sd::accessLock(),
        .firstSector = partition.firstSector,
        .sectorCount = partition.sectorCount,
        .deviceSectors = properties.sectorCount,
        .allocationUnit = 4096,
        .tableCacheUnits = 10,
        .clusterCacheKiB = {1, 1},
        .sectorsPerTrack = 64,
        .heads = 4,
        .readOnly = properties.writeProtected,
    };
}

void mountInsertedCard() {
    constexpr int kKind = static_cast<int>(VolumeKind::Fat);
    DoruduRIVPrintf("Inserted: %s, %d\n", kName, kKind);
    // Saved at once, since the printing below may change errno.
    const int error = mount_FS(kName) == 0 ? 0 : errno;
    DoruduRIVPrintf("Mounting: %s, %d, %d\n", kName, kKind, error != 0 ? -1 : 0);
    if (error != 0) {
        DoruduRIVPrintf(" errno: %d, %s\n", error, std::strerror(error));
    }
    announce(CardEvent::Inserted);
    // Thrown last, so that a failed mount is still printed and announced as an insertion.
    require(error == 0, error);
}

void forgetEarlierCard() {
    if (volumeTable().FsFindVolume(kName)) {
        // What it had not committed has nowhere to go.
        FsRemoveVolume(kName);
        DoruduRIVPrintf("Removed: %s, %d\n", kName, static_cast<int>(VolumeKind::Fat));
        announce(CardEvent::Removed);
    }
}

}  // namespace

void mountSdVolume() {
    const Locked locked(volumeTable().rootLock());
    // A mounted "sd0" is refused only while a card is present; once the card is gone, its volume
    // is removed below.
    require(!sd::isCardPresent() || !volumeTable().findMounted(kName), kNoSpace);
    forgetEarlierCard();
    fat::fatVolumeName(describeVolume(std::make_shared<sd::Card>()));
    mountInsertedCard();
}

}  // namespace fs
