// Mounts whatever is in the SD socket. If that works, it reads the file it finds there and writes another.
#include <cerrno>
#include <cstdio>

#include "fs/mount/mount.h"
#include "fs/volume/volume_manager.h"
#include "tests/target/fs/pattern_file.h"
#include "tests/target/support/target_test.h"

TARGET_TEST(FilesOnTheCardOutliveAnUnmount) {
    FsModuleList(FsStartPhase::First);
    if (mount_named_volume("sd0") != 0) {
        std::printf("refused with errno %d\n", errno);
        return;
    }
    CHECK(test::holdsPattern("/sd0/given 70000", 70'000));
    CHECK(test::writePattern("/sd0/written 300000", 300'000));
    CHECK(mount_named_volume("sd0") == -1 && errno == ENOSPC);
    CHECK_EQ(unmount_FS("sd0"), 0);
    CHECK_EQ(mount_named_volume("sd0"), 0);
    CHECK(test::holdsPattern("/sd0/written 300000", 300'000));
    CHECK_EQ(unmount_FS("sd0"), 0);
}
