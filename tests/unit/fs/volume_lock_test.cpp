// The names of the locks that volumes make for themselves.
#include <gmock/gmock.h>

#include <string>

#include "cal/kernel/os.h"
#include "fs/fat/fat_volume.h"
#include "fs/flash_volume/flash_volume.h"
#include "fs/mount/mount.h"
#include "fs/volume/volume_manager.h"
#include "fs/volume/volume_table.h"
#include "tests/support/bare_media.h"

namespace {

std::string lockOf(const char* volume) {
    return semaphoreName(fs::volumeTable().FsFindVolume(volume)->lock().handle);
}

// The four digits after the kind's prefix.
int numberOf(const std::string& lock, const char* prefix) {
    EXPECT_THAT(lock, testing::MatchesRegex(std::string(prefix) + "_[0-9][0-9][0-9][0-9]"));
    return std::stoi(lock.substr(lock.size() - 4));
}

// Each kind counts its own, so that a flash volume made in between moves no FAT volume's number on; a volume that
// shares its device's lock makes none and takes no number.
TEST(VolumeLock, IsNamedForItsKindAndNumberedAmongItsOwnKind) {
    FsModuleList(FsStartPhase::First);
    const auto disk = std::make_shared<test::BareDisk>(2880);
    FsLockRecord& deviceLock = fs::volumeTable().rootLock();
    const auto fat = [&](const char* name, FsLockRecord* lock = nullptr) {
        fs::fat::fatVolumeName({.device = disk, .name = name, .lock = lock, .sectorCount = disk->sectorCount()});
    };
    const auto flash = [&](const char* name) {
        fs::fvol::fvolVolumeName({.device = disk, .name = name, .sectorCount = disk->sectorCount(), .sectorSize = 512});
    };

    fat("f1");
    flash("v1");
    fat("shared", &deviceLock);
    flash("v2");
    fat("f2");

    const int firstFat = numberOf(lockOf("f1"), "FAT");
    EXPECT_EQ(numberOf(lockOf("f2"), "FAT"), (firstFat + 1) % 10000);
    const int firstFlash = numberOf(lockOf("v1"), "VOL");
    EXPECT_EQ(numberOf(lockOf("v2"), "VOL"), (firstFlash + 1) % 10000);
    EXPECT_EQ(&fs::volumeTable().FsFindVolume("shared")->lock(), &deviceLock);
    for (const char* name : {"f1", "v1", "shared", "v2", "f2"}) {
        FsRemoveVolume(name);
    }
}

}  // namespace
