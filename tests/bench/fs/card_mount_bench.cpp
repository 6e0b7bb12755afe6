// Counts what a mount of the card in the SD socket asks of the card: its reads, and the sectors that they hold.
#include "fs/drivers/sd_card.h"
#include "fs/fat/fat_volume.h"
#include "fs/mount/mount.h"
#include "fs/mount/partition_table.h"
#include "fs/volume/sector_buffer.h"
#include "fs/volume/volume_manager.h"
#include "tests/target/support/target_test.h"

namespace {

// Passes each access on to the real card with its sector numbers unchanged, and counts the reads
// on the way. Writes are not counted.
class CountingCard final : public fs::SectorDevice {
public:
    explicit CountingCard(std::shared_ptr<fs::sd::Card> card) : mCard(std::move(card)) {}

    void read(std::uint32_t first, cc::ByteSpan sectors) override {
        ++reads;
        // One read of eight sectors adds 1 to the reads and 8 here, which tells many small reads
        // from a few large ones.
        sectorsRead += static_cast<std::uint32_t>(sectors.size() / fs::sd::kSectorSize);
        mCard->read(first, sectors);
    }
    void write(std::uint32_t first, cc::ByteView sectors) override { mCard->write(first, sectors); }

    std::uint32_t reads = 0;
    std::uint32_t sectorsRead = 0;

private:
    std::shared_ptr<fs::sd::Card> mCard;
};

}  // namespace

TARGET_TEST(MountLargeCard) {
    FsModuleList(FsStartPhase::First);
    const auto card = std::make_shared<fs::sd::Card>();
    fs::SectorBuffer sector0(fs::sd::kSectorSize);
    // This read goes straight to the card, so finding the partition does not add to the counts.
    card->read(0, sector0.bytes());
    const fs::Partition partition = fs::findVolumePartition(sector0.bytes(), card->properties().sectorCount);
    // Shared, because the volume is given the device while the test still needs its counters.
    const auto counting = std::make_shared<CountingCard>(card);
    // The caches of the card's own volume.
    fs::fat::fatVolumeName({.device = counting,
                            .name = "v",
                            .lock = &fs::sd::accessLock(),
                            .firstSector = partition.firstSector,
                            .sectorCount = partition.sectorCount,
                            .deviceSectors = card->properties().sectorCount,
                            .tableCacheUnits = 10,
                            .clusterCacheKiB = {1, 1}});
    CHECK_EQ(mount_FS("v"), 0);
    // Printed before the unmount, so that any reads it makes stay out of the figures.
    std::printf("mount reads: %u\nmount sectors: %u\n", static_cast<unsigned>(counting->reads),
                static_cast<unsigned>(counting->sectorsRead));
    // The name must be the one that the volume was given above.
    CHECK_EQ(unmount_FS("v"), 0);
}
