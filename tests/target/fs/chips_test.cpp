#include <cstdio>

#include "fs/mount/board_flash.h"
#include "fs/mount/mount.h"
#include "fs/volume/volume_manager.h"
#include "tests/target/fs/pattern_file.h"
#include "tests/target/support/target_test.h"

TARGET_TEST(Flash1HoldsAFileIfItMounts) {
    FsModuleList(FsStartPhase::First);
    const int result = mount_named_volume("flash1");
    std::printf("mount result: %d\n", result);
    if (result == 0) {
        CHECK(test::writePattern("/flash1/file of 5000", 5000));
        CHECK_EQ(FsRemoveVolume("flash1"), 0);
        CHECK_EQ(mount_named_volume("flash1"), 0);
        CHECK(test::holdsPattern("/flash1/file of 5000", 5000));
    }
}

// The second chip must change halves although the first has just done so.
TARGET_TEST(TwoLargeChipsKeepTheirOwnHalves) {
    constexpr std::uint32_t kBorder = 0x01000000;
    fs::BoardFlash* const flashes[] = {&fs::init_flash0_drivers(), fs::init_flash1_drivers()};
    if (!flashes[0]->identify() || flashes[0]->driver->size() <= kBorder) {
        return;
    }
    fs::SpiNorFlash& first = *flashes[0]->driver;
    fs::SpiNorFlash& second = *flashes[1]->driver;
    for (fs::SpiNorFlash* chip : {&first, &second}) {
        CHECK_EQ(chip->eraseBlock(kBorder - fs::SpiNorFlash::kEraseBlockSize) | chip->eraseBlock(kBorder), 0);
    }
    CHECK_EQ(first.write_data(kBorder - 4, cc::asBytes("0low")), 0);
    CHECK_EQ(second.write_data(kBorder - 4, cc::asBytes("1low")), 0);
    CHECK_EQ(first.write_data(kBorder, cc::asBytes("0top")), 0);
    CHECK_EQ(second.write_data(kBorder, cc::asBytes("1top")), 0);

    cc::Bytes across(8);
    CHECK(first.read_data(kBorder - 4, across) == 0 && cc::asText(across) == "0low0top");
    CHECK(second.read_data(kBorder - 4, across) == 0 && cc::asText(across) == "1low1top");
}
