// Mounts a damaged flash volume. If that succeeds, all of it is read, changed and removed.
#include <string>

#include "cc/crc.h"
#include "fs/flash_volume/flash_volume.h"
#include "fs/mount/mount.h"
#include "fs/volume/volume_manager.h"
#include "fs/wrappers/cal_file.h"
#include "fs/wrappers/cal_fs.h"
#include "tests/fuzz/fs/damage.h"
#include "tests/fuzz/fs/volume_use.h"
#include "tests/support/bare_media.h"

namespace {

using cal::fs::CalFile;

constexpr std::uint32_t kSectors = 100;
constexpr std::uint32_t kControlSectors[] = {0, 3};

// Each input uses this one disk: its bytes are replaced by the sound image, and install() hands
// the same object to the volume again.
const auto disk = std::make_shared<test::BareDisk>(kSectors);

void install() {
    fs::fvol::fvolVolumeName({.device = disk,
                              .name = "v",
                              .sectorCount = kSectors,
                              .sectorSize = test::BareDisk::kSectorSize,
                              .nameIndexes = fs::fvol::NameIndexOptions{10, 100, 1}});
}

// Two pages in every table, and an entry on the removal list.
cc::Bytes makeImage() {
    FsModuleList(FsStartPhase::First);
    install();
    test::insist(format_FS("v") == 0 && mount_FS("v") == 0 && cal::fs::CalPath("/v/d/e").mkdirRecursive() == 0);
    for (std::size_t i = 0; i < 18; ++i) {
        // Files 0, 3, 6 and so on go to the root, 6 of the 18, and the other 12 to "/v/d". Names
        // run from 20 to 37 characters and sizes cycle through 0, 400, 800 and 1200 bytes, so file
        // 7 has 27 characters and 1200 bytes.
        test::append((i % 3 == 0 ? "/v/" : "/v/d/") + std::string(i + 20, 'n'), i % 4 * 400);
    }
    test::append("/v/removed", 600);
    // The open handle has to outlive the unlink, or there would be no entry left on the removal
    // list. It closes only after the return value has been copied from the disk.
    const CalFile held(fopen_FS("/v/removed", "r"));
    test::insist(unlink_FS("/v/removed") == 0 && fflush_FS(nullptr) == 0 && FsRemoveVolume("v") == 0);
    return disk->bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const cc::Bytes sound = makeImage();
    static const std::vector<std::uint32_t> sectors = test::sectorsWithoutFileData(sound);
    disk->bytes = sound;
    test::damage(disk->bytes, sectors, {data, size});
    // Damage may hit a control sector, so its checksum is made right again and the mount goes on
    // to the damaged fields. The CRC covers the first 504 of the 512 bytes and is stored at offset
    // 504.
    for (const std::uint32_t number : kControlSectors) {
        const cc::ByteSpan sector = disk->sector(number);
        cc::storeLe(sector.last(8), cc::Crc32::of(sector.first(sector.size() - 8)));
    }

    install();
    if (mount_FS("v") == 0) {
        test::useAndEmpty("/v", 0);
        test::append("/v/new", 1000);
        CalRmdirRecursive("/v/d");
        fflush_FS(nullptr);
    } else {
        // An input shorter than 4 bytes must leave the volume mountable, and a longer one may fail
        // only with these three errors.
        test::insist(size >= 4 && (errno == fs::kInvalid || errno == fs::kInconsistent || errno == fs::kNoSpace));
    }
    FsRemoveVolume("v");
    return 0;
}
