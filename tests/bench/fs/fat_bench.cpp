// Counts the sectors that a large file costs on FAT32 with the smallest clusters, where the tables weigh most.
#include "fs/fat/fat_volume.h"
#include "fs/mount/mount.h"
#include "fs/volume/volume_manager.h"
#include "fs/wrappers/cal_file.h"
#include "tests/target/support/target_test.h"

namespace {

constexpr std::size_t kFileSize = 16 << 20;
constexpr std::uint32_t kSectorSize = 512;
// FAT32 needs at least 65525 clusters, so with clusters of one sector the volume must hold that
// many sectors and the tables besides.
constexpr std::uint32_t kSectors = 66700;

std::uint8_t memory[kSectors * kSectorSize];  // more than the heap holds

// A disk in memory. Only writes are counted, by size and not by call: 4096 bytes in one call add
// 8.
struct CountingDevice final : fs::SectorDevice {
    void read(std::uint32_t first, cc::ByteSpan sectors) override {
        std::copy_n(&memory[first * kSectorSize], sectors.size(), sectors.begin());
    }
    void write(std::uint32_t first, cc::ByteView sectors) override {
        std::ranges::copy(sectors, &memory[first * kSectorSize]);
        written += sectors.size() / kSectorSize;
    }

    unsigned written = 0;
};

}  // namespace

TARGET_TEST(WriteLargeFile) {
    const auto device = std::make_shared<CountingDevice>();
    FsModuleList(FsStartPhase::First);
    fs::fat::fatVolumeName({.device = device,
                            .name = "v",
                            .sectorCount = kSectors,
                            .tableCacheUnits = 10,
                            .clusterCacheKiB = {1, 1},
                            .type = fs::fat::FatType::Fat32});
    CHECK(format_FS("v") == 0 && mount_FS("v") == 0);
    // Formatting and mounting write sectors too, which are no part of the file's cost.
    device->written = 0;

    const cal::fs::CalFile file(fopen_FS("/v/file", "w"));
    const cc::Bytes piece(1000, 'x');  // no multiple of a sector
    // 16777216 bytes make 16777 whole pieces and a last one of 216.
    for (std::size_t left = kFileSize; left != 0; left -= std::min(left, piece.size())) {
        CHECK_EQ(fwrite_FS(piece.data(), std::min(left, piece.size()), 1, file.get()), 1U);
    }
    // What is still buffered must reach the device before the count is read.
    CHECK_EQ(fflush_FS(file.get()), 0);
    // The data alone makes 32768; the rest is tables, directory and sectors written again.
    std::printf("sectors written: %u\nsectors of data: %u\n", device->written, unsigned{kFileSize / kSectorSize});
}
