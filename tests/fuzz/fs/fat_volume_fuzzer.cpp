// Mounts a damaged FAT volume, with or without the check. If that succeeds, all of it is read, changed and removed.
#include "fs/fat/fat_volume.h"
#include "fs/mount/mount.h"
#include "fs/volume/volume_manager.h"
#include "tests/fuzz/fs/damage.h"
#include "tests/fuzz/fs/volume_use.h"

namespace {

constexpr std::uint32_t kSectors = 400;  // two sectors in each table
constexpr std::uint32_t kWorkingTable = 3;

const auto disk = std::make_shared<test::BareDisk>(kSectors);

void install() {
    fs::fat::fatVolumeName({.device = disk, .name = "v", .sectorCount = kSectors, .clusterCacheKiB = {1, 1}});
}

// Makes the sound volume once: twelve files, a third of them in the root, with names of 1 to 34
// letters and sizes of 0, 400, 800 or 1200 bytes.
cc::Bytes makeImage() {
    FsModuleList(FsStartPhase::First);
    install();
    test::insist(format_FS("v") == 0 && mount_FS("v") == 0 && cal::fs::CalPath("/v/d/e").mkdirRecursive() == 0);
    for (std::size_t i = 0; i < 12; ++i) {
        test::append((i % 3 == 0 ? "/v/" : "/v/d/") + std::string(3 * i + 1, 'n'), i % 4 * 400);
    }
    // The unmount completes the image before it is copied, and the removal frees the name for
    // install().
    test::insist(unmount_FS("v") == 0 && FsRemoveVolume("v") == 0);
    return disk->bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const cc::Bytes sound = makeImage();
    static const std::vector<std::uint32_t> sectors = test::sectorsWithoutFileData(sound);

    disk->bytes = sound;
    // A change takes four bytes, so a spare one can decide this: 4 and 5 bytes do the same damage,
    // but 5 to a volume marked as not clean.
    if (size % 2 != 0) {
        disk->sector(kWorkingTable)[2] = 0x7F;  // not clean
    }
    test::damage(disk->bytes, sectors, {data, size});

    install();
    if (mount_FS("v") == 0) {
        test::useAndEmpty("/v", 0);
        test::append("/v/new", 1000);
        CalRmdirRecursive("/v/d");
        fflush_FS(nullptr);
    } else {
        // Fewer than four bytes change nothing in the image, so then the mount must succeed.
        test::insist(size >= 4 && (errno == fs::kInvalid || errno == fs::kInconsistent));
    }
    FsRemoveVolume("v");
    return 0;
}
