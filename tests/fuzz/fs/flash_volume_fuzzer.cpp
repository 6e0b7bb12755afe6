// Mounts a damaged flash volume. If that succeeds, all of it is read, changed and removed.
#include <string>

#include "cc/crc.h"
#include "fs/flash_volume/flash_volume.h"
#include "fs/mount/mount.h"
#include "fs/volume/volume_manager.h"
#include "fs/wrappers/cal_file.h"
#include "fs/wrappers/cal_fs.h"
#include "fs/wrappers/list_iterator.h"
#include "tests/fuzz/fs/damage.h"
#include "tests/support/bare_media.h"

namespace {

using cal::fs::CalFile;

constexpr std::uint32_t kSectors = 100;
constexpr std::uint32_t kControlSectors[] = {0, 3};
constexpr int kDeepest = 8;

const auto disk = std::make_shared<test::BareDisk>(kSectors);

void install() {
    fs::fvol::fvolVolumeName({.device = disk,
                              .name = "v",
                              .sectorCount = kSectors,
                              .sectorSize = test::BareDisk::kSectorSize,
                              .nameIndexes = fs::fvol::NameIndexOptions{10, 100, 1}});
}

void append(const std::string& path, std::size_t size) {
    const CalFile file(fopen_FS(path.c_str(), "a"));
    fwrite_FS(std::string(size, 'x').data(), 1, size, file.get());
}

// Two pages in every table, and an entry on the removal list.
cc::Bytes makeImage() {
    FsModuleList(FsStartPhase::First);
    install();
    test::insist(format_FS("v") == 0 && mount_FS("v") == 0 && cal::fs::CalPath("/v/d/e").mkdirRecursive() == 0);
    for (std::size_t i = 0; i < 18; ++i) {
        append((i % 3 == 0 ? "/v/" : "/v/d/") + std::string(i + 20, 'n'), i % 4 * 400);
    }
    append("/v/removed", 600);
    const CalFile held(fopen_FS("/v/removed", "r"));
    test::insist(unlink_FS("/v/removed") == 0 && fflush_FS(nullptr) == 0 && FsRemoveVolume("v") == 0);
    return disk->bytes;
}

std::vector<std::uint32_t> sectorsWithoutFileData(cc::ByteView image) {
    std::vector<std::uint32_t> sectors;
    for (std::uint32_t sector = 0; sector < kSectors; ++sector) {
        const cc::ByteView bytes = image.subspan(sector * test::BareDisk::kSectorSize, test::BareDisk::kSectorSize);
        if (bytes[0] != 'x' && !fs::isFilledWith(bytes, 0)) {
            sectors.push_back(sector);
        }
    }
    return sectors;
}

// A name with dots and slashes in it can lead a path back up, so the depth needs a limit of its own.
void useAndEmpty(const std::string& directory, int depth) {
    std::vector<std::string> paths;
    for (cal::fs::ListIterator entry(opendir_FS(directory.c_str())); entry.next();) {
        paths.push_back(directory + "/" + std::string(entry.name()));
    }
    for (const std::string& path : paths) {
        if (CalIsDir(path.c_str()) != 0) {
            char bytes[2000];
            fread_FS(bytes, 1, sizeof(bytes), CalFile(fopen_FS(path.c_str(), "r")).get());
            append(path, 300);
        } else if (depth < kDeepest && path.find('.') == std::string::npos) {
            useAndEmpty(path, depth + 1);
        }
        rename_FS(path.c_str(), "/v/last");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const cc::Bytes sound = makeImage();
    static const std::vector<std::uint32_t> sectors = sectorsWithoutFileData(sound);
    disk->bytes = sound;
    test::damage(disk->bytes, sectors, {data, size});
    for (const std::uint32_t number : kControlSectors) {
        const cc::ByteSpan sector = disk->sector(number);
        cc::storeLe(sector.last(8), cc::Crc32::of(sector.first(sector.size() - 8)));
    }

    install();
    if (mount_FS("v") == 0) {
        useAndEmpty("/v", 0);
        append("/v/new", 1000);
        CalRmdirRecursive("/v/d");
        fflush_FS(nullptr);
    } else {
        test::insist(size >= 4 && (errno == fs::kInvalid || errno == fs::kInconsistent || errno == fs::kNoSpace));
    }
    FsRemoveVolume("v");
    return 0;
}
