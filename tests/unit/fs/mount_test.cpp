/*
 * Mounts volumes by name on a simulated flash board and checks result codes, console text,
 * volume_mount_status and the effect on the chips. The helper mount pairs the code with what that
 * one call printed. Tests of a first mount start from FlashBoard, tests of live volumes from
 * MountedVolumes. Program and erase counters, and marked bytes below flash0, reveal writes that
 * must not happen.
 */
#include "fs/mount/mount.h"

#include <gmock/gmock.h>

#include "fs/drivers/spi_nor_link.h"
#include "fs/volume/sector_buffer.h"
#include "fs/volume/volume_manager.h"
#include "fs/wrappers/cal_fs.h"
#include "soc/global_timer.h"
#include "tests/unit/support/mounted_volumes.h"

namespace {

using namespace std::chrono_literals;
using testing::HasSubstr;

// flash0 begins here on chip 0. The boot area lies below, and neither a mount nor a reinit may
// change it.
constexpr std::size_t kFlash0Base = 0x260000;

struct Mounted {
    int result;
    std::string console;
};

Mounted mount(const char* name) {
    // googletest allows one capture of stdout at a time, so each call ends its own before it
    // returns.
    testing::internal::CaptureStdout();
    const int result = mount_named_volume(name);
    return {result, testing::internal::GetCapturedStdout()};
}

TEST(Mount, FormatsABlankFlash0OnceAndLeavesTheBootAreaAlone) {
    test::FlashBoard board;
    // The pattern has set and cleared bits, so a stray erase would show as well as a stray
    // program.
    std::ranges::fill(board.cells(0).first(kFlash0Base), std::uint8_t{0x5A});

    const Mounted first = mount("flash0");
    EXPECT_EQ(first.result, 0);
    EXPECT_THAT(first.console, HasSubstr("VOL: flash0\nis unformatted\nFormat succeeded\n"));
    EXPECT_EQ(volume_mount_status.formatted, 1U);
    EXPECT_EQ(volume_mount_status.failed, 0U);

    // 24155 sectors, less two control sectors and two tables of 94; three blocks hold the first pages.
    CalVolumeUsage usage;
    ASSERT_EQ(CalGetVolumeUsage("flash0", &usage), 0);
    EXPECT_EQ(usage.totalBytes, 23965U * 512);
    EXPECT_EQ(usage.usedBytes, 3U * 512);

    test::writeFile("/flash0/kept", "contents");
    board.powerCycle();
    // Counted after the restart, so that only the second mount and the read lie between the two
    // counts.
    const std::uint64_t programs = board.chip(0).counters().programs;
    EXPECT_THAT(mount("flash0").console, HasSubstr("mount_FS (flash0) - Successful.\n"));
    EXPECT_EQ(volume_mount_status.formatted, 0U);
    EXPECT_EQ(test::readFile("/flash0/kept"), "contents");
    EXPECT_EQ(board.chip(0).counters().programs, programs) << "a clean volume is mounted and read without a write";
    EXPECT_TRUE(fs::isFilledWith(board.cells(0).first(kFlash0Base), 0x5A));
}

TEST(Mount, ASecondMountLeavesTheLiveVolumeUntouched) {
    test::MountedVolumes board;
    file_FS* file = fopen_FS("/flash0/open", "w");
    const std::string contents(100'000, 'x');
    // The file is still open when the second mount comes. The close below shows that the live
    // volume can still commit it.
    ASSERT_EQ(fwrite_FS(contents.data(), contents.size(), 1, file), 1U);
    const std::uint64_t programs = board.chip(0).counters().programs;

    const Mounted second = mount("flash0");
    EXPECT_EQ(second.result, -1);
    EXPECT_THAT(second.console, HasSubstr("was already mounted."));
    EXPECT_EQ(volume_mount_status.failed, 1U);
    EXPECT_EQ(board.chip(0).counters().programs, programs);

    EXPECT_EQ(fcloseFlushed(file), 0);
    EXPECT_EQ(test::readFile("/flash0/open"), contents);
    EXPECT_THAT(mount("tmp").console, HasSubstr("Adding RAM volume failed"));
}

TEST(Mount, RefusesMissingAndUnknownChips) {
    for (const char* part : {"none", "foreign128"}) {
        test::FlashBoard board;
        board.fit(0, part);
        board.fit(1, part);
        const Mounted flash1 = mount("flash1");
        EXPECT_EQ(flash1.result, -2);
        EXPECT_THAT(flash1.console, HasSubstr("No flash chip detected (cs1)!"));
        // A missing flash1 is reported but not counted as failed, whereas a missing flash0 is.
        EXPECT_EQ(volume_mount_status.failed, 0U);

        EXPECT_THAT(mount("flash0").console, HasSubstr("flash0 volume creation failed with -2"));
        EXPECT_EQ(volume_mount_status.failed, 1U);
        EXPECT_EQ(fopen_FS("/dev/bootflash", "rb"), nullptr);
    }
    EXPECT_EQ(mount_named_volume("flash2"), -2);
}

TEST(Mount, FindsAChipThatAResetCaughtInTheMiddleOfAnErase) {
    test::MountedVolumes board;
    test::writeFile("/flash0/kept", "contents");
    // With typical timing an erase takes a while, so the one sent below can still be running when
    // the mount starts.
    board.chip(0).timing = board.chip(0).part().typical;
    fs::QspiPort port(0);
    for (const bool eraseWasSent : {false, true}) {
        ASSERT_EQ(FsRemoveVolume("flash0"), 0);
        ASSERT_TRUE(port.setFrequency(fs::nor::kCommandClock) && port.transfer({fs::nor::kWriteEnable}));
        // The first pass only leaves writing enabled, the second also starts an erase. Address 0
        // lies below flash0, so the file is not in the erased block.
        ASSERT_TRUE(!eraseWasSent || port.transfer({fs::nor::kEraseBlock, 0, 0, 0}));
        ASSERT_EQ(mount_named_volume("flash0"), 0);
        EXPECT_EQ(test::readFile("/flash0/kept"), "contents");
    }
}

// Such a chip reads busy for ever. Each wait for it gives up after some seconds, and the first failure ends the work.
TEST(Mount, AChipThatStaysBusyFailsTheMountAndTheWritesWithinSeconds) {
    constexpr auto kPromptly = 30s;
    {
        test::MountedVolumes board;
        test::writeFile("/flash0/kept", "contents");
        board.chip(0).breakDownAt(1);
        const auto start = soc::uptime();
        file_FS* file = fopen_FS("/flash0/new", "w");
        ASSERT_NE(file, nullptr);
        // The three bytes are accepted although the chip is failing; the error is reported by the
        // close.
        EXPECT_EQ(fwrite_FS("new", 3, 1, file), 1U);
        EXPECT_EQ(fcloseFlushed(file), -1);
        EXPECT_EQ(errno, fs::kIoError);
        EXPECT_LT(soc::uptime() - start, kPromptly);
        test::writeFile("/flash1/other", "contents");
        EXPECT_EQ(test::readFile("/flash1/other"), "contents") << "the other chip on the controller";
    }
    test::FlashBoard board;
    // The chip fails only after it has been identified, so the mount gets past detection and has
    // to give up while waiting.
    board.chip(0).breakDownOnceIdentified();
    const auto start = soc::uptime();
    const Mounted flash0 = mount("flash0");
    EXPECT_LT(soc::uptime() - start, kPromptly);
    EXPECT_NE(flash0.result, 0);
    EXPECT_THAT(flash0.console, HasSubstr("chip still busy, giving up"));
    EXPECT_EQ(volume_mount_status.failed, 1U);
    EXPECT_EQ(mount_named_volume("flash1"), 0);
}

TEST(Mount, NeverWrapsFlash0RoundASmallChip) {
    test::FlashBoard board;
    // This chip ends at 0x800000, while flash0 starts at 0x260000 and would run to 0x1000000.
    // Addresses that wrapped round would land in the boot area.
    board.fit(0, "mx25l6433");
    EXPECT_EQ(mount_named_volume("flash0"), -4);
    EXPECT_EQ(reinit_flash_volume("flash0"), -1);
    EXPECT_EQ(board.chip(0).counters().erases + board.chip(0).counters().programs, 0U);
}

TEST(Mount, ReinitErasesTheRegionSoThatTheNextMountStartsAfresh) {
    test::MountedVolumes board;
    test::writeFile("/flash0/gone", "0");
    test::writeFile("/flash1/kept", "1");
    // The last byte before the region guards its lower edge against an erase that starts too
    // early.
    board.cells(0)[kFlash0Base - 1] = 0x5A;

    ASSERT_EQ(reinit_flash_volume("flash0"), 0);
    EXPECT_TRUE(fs::isFilledWith(board.cells(0).subspan(kFlash0Base), 0xFF));
    EXPECT_EQ(board.cells(0)[kFlash0Base - 1], 0x5A);
    EXPECT_THAT(FsVolumeNames(), testing::ElementsAre("tmp", "flash1"));

    ASSERT_EQ(mount_named_volume("flash0"), 0);
    EXPECT_EQ(test::readFile("/flash0/gone"), std::nullopt);
    EXPECT_EQ(test::readFile("/flash1/kept"), "1");
    EXPECT_EQ(reinit_flash_volume("tmp"), -2);
}

}  // namespace
