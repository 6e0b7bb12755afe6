/*
 * Times one mount of flash0 on the board, and prints how full the volume is as a whole percentage,
 * rounded down.
 */
#include "fs/mount/mount.h"
#include "fs/wrappers/cal_fs.h"
#include "tests/bench/fs/timed.h"
#include "tests/target/support/target_test.h"

TARGET_TEST(MountFlash0) {
    FsModuleList(FsStartPhase::First);
    test::timed("mount time", [] { CHECK_EQ(mount_named_volume("flash0"), 0); });

    CalVolumeUsage usage;
    CHECK_EQ(CalGetVolumeUsage("flash0", &usage), 0);
    std::printf("percent full: %d\n", static_cast<int>(usage.usedBytes * 100 / usage.totalBytes));
}
