// Fills blank chips and resets the board; in its second life it reads what it wrote.
#include <cerrno>
#include <cstdio>

#include "cal/cpudriver/system_watchdog.h"
#include "fs/mount/mount.h"
#include "fs/wrappers/cal_fs.h"
#include "kernel/kernel.h"
#include "tests/target/fs/pattern_file.h"
#include "tests/target/support/target_test.h"

namespace {

constexpr os::Ticks kConsoleDrainTicks = 100;

// Enough for several pages of every table. The names say the sizes.
constexpr int kSmallFiles = 40;

std::string smallFile(int number) {
    return "/flash0/deep/er/a file of " + std::to_string(number * 64);
}

void fillVolumes() {
    CHECK_EQ(cal::fs::CalPath("/flash0/deep/er").mkdirRecursive(), 0);
    for (int i = 0; i < kSmallFiles; ++i) {
        CHECK(test::writePattern(smallFile(i), i * 64));
    }
    CHECK(test::writePattern("/flash0/first 9", 9));
    CHECK(test::writePattern("/flash0/replaced by 150000", 7000));
    CHECK(test::writePattern("/flash0/temporary", 150'000));
    CHECK_EQ(rename_FS("/flash0/temporary", "/flash0/replaced by 150000"), 0);
    CHECK_EQ(CalUnlinkSync("/flash0/first 9"), 0);
    CHECK(test::writePattern("/flash1/other 3000", 3000));
    CHECK(test::writePattern("/tmp/scratch", 3000));

    file_FS* uncommitted = fopen_FS("/flash0/uncommitted", "w");
    CHECK_EQ(fwrite_FS(test::pattern(20'000).data(), 20'000, 1, uncommitted), 1U);
}

}  // namespace

TARGET_TEST(FilesOutliveAReset) {
    FsModuleList(FsStartPhase::First);
    FsModuleList(FsStartPhase::Second);
    for (const char* name : {"flash0", "flash1", "tmp", "fum"}) {
        CHECK_EQ(mount_named_volume(name), 0);
    }
    std::printf("formatted %d, failed %d\n", static_cast<int>(volume_mount_status.formatted),
                static_cast<int>(volume_mount_status.failed));
    if (access_FS("/flash1/other 3000") != 0) {
        CalRmdirRecursive("/flash0/deep");
        fillVolumes();
        std::puts("filled");
        os::delay(kConsoleDrainTicks);
        cal::cpudriver::chipReset();
        os::delay(kConsoleDrainTicks);
    }

    for (int i = 0; i < kSmallFiles; ++i) {
        CHECK(test::holdsPattern(smallFile(i), i * 64));
    }
    CHECK(test::holdsPattern("/flash0/replaced by 150000", 150'000));
    CHECK(test::holdsPattern("/flash1/other 3000", 3000));
    for (const char* gone : {"/flash0/first 9", "/flash0/uncommitted", "/tmp/scratch"}) {
        CHECK(access_FS(gone) == -1 && errno == ENOENT);
    }
    CHECK(rmdir_FS("/flash0/deep") == -1 && errno == ENOTEMPTY);
}
