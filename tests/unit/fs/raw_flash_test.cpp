// The raw devices, and the crash dump that is written through the same buffering.
#include <gtest/gtest.h>

#include "fs/crash/crash_fs_barebone.h"
#include "fs/mount/board_flash.h"
#include "fs/volume/sector_buffer.h"
#include "fs/wrappers/cal_file.h"
#include "fs/wrappers/cal_fs.h"
#include "soc/register.h"
#include "tests/unit/support/flash_board.h"

namespace {

using cal::fs::CalFile;

constexpr std::size_t kCrashArea = 0x220000;
// The crash area runs from kCrashArea to here, 0x40000 bytes. After the 9 bytes of a dump's header
// that leaves 0x3FFF7 bytes for its text.
constexpr std::size_t kBootAreaEnd = 0x260000;

class RawFlash : public testing::Test {
protected:
    // mBoard is a member, so the simulated board already exists when this body asks the drivers to
    // identify its chip.
    RawFlash() { EXPECT_TRUE(fs::init_flash0_drivers().identify()); }

    cc::ByteSpan cells(std::size_t address, std::size_t size) { return mBoard.cells(0).subspan(address, size); }

    test::FlashBoard mBoard;
};

// The text starts 2 bytes before the 64 KiB boundary and ends at 0xFFFE + 1030 = 0x10404, so each
// pass touches two blocks. Both hold bytes outside the text that must survive the erase, and "wb"
// must not empty the device either.
TEST_F(RawFlash, WritesInPlaceAndKeepsTheRestOfEachBlock) {
    std::ranges::fill(cells(0, 0x30000), std::uint8_t{0x55});
    for (const char* mode : {"rb+", "wb"}) {
        const std::string text(1030, mode[0]);
        file_FS* file = fopen_FS("/dev/bootflash", mode);
        ASSERT_EQ(fseek_FS(file, 0xFFFE, SEEK_SET), 0);
        ASSERT_EQ(fwrite_FS(text.data(), text.size(), 1, file), 1U);
        ASSERT_EQ(fclose_FS(file), 0);
        EXPECT_EQ(cc::asText(cells(0xFFFE, text.size())), text);
        EXPECT_TRUE(fs::isFilledWith(cells(0, 0xFFFE), 0x55) && fs::isFilledWith(cells(0x10404, 0x1FBFC), 0x55));
    }
    // Two blocks in each of two passes. The second pass erases again because turning 'r' (0x72)
    // into 'w' (0x77) sets bits, which programming NOR flash cannot do.
    EXPECT_EQ(mBoard.chip(0).counters().erases, 4U);
}

TEST_F(RawFlash, StopsAtTheEndOfItsRegion) {
    CalFile file(fopen_FS("/dev/crashflash", "rb+"));
    EXPECT_EQ(fseek_FS(file.get(), 1, SEEK_END), -1);
    ASSERT_EQ(fseek_FS(file.get(), -512, SEEK_END), 0);
    const cc::Bytes zeros(2048);
    // Only 512 bytes are left, so 2 of the 8 items of 256 bytes fit. The call reports those two,
    // sets errno, and leaves the position at the end of the region.
    EXPECT_EQ(fwrite_FS(zeros.data(), 256, 8, file.get()), 2U);
    EXPECT_EQ(errno, fs::kInvalid);
    EXPECT_EQ(ftell_FS(file.get()), 0x40000);
    EXPECT_EQ(file.close(), 0);
    EXPECT_TRUE(fs::isFilledWith(cells(kBootAreaEnd - 512, 512), 0) &&
                fs::isFilledWith(cells(kBootAreaEnd, 512), 0xFF));
}

TEST_F(RawFlash, IsOpenOnceAtATimeAndOnlyByAnOpen) {
    filestat_FS status;
    // The results are joined with a bitwise and, which gives -1 only if all three calls returned
    // -1.
    EXPECT_EQ(stat_FS("/dev/bootflash", &status) & access_FS("/dev/bootflash") & unlink_FS("/dev/bootflash"), -1);
    EXPECT_EQ(opendir_FS("/dev/bootflash"), nullptr);

    const CalFile file(fopen_FS("/dev/bootflash", "rb"));
    ASSERT_TRUE(file);
    EXPECT_EQ(fwrite_FS("x", 1, 1, file.get()), 0U);
    // One open file blocks the other device too, not just a second open of the same one.
    EXPECT_EQ(fopen_FS("/dev/crashflash", "rb"), nullptr);
    EXPECT_EQ(errno, fs::kBusy);
}

TEST_F(RawFlash, AFailedWriteBackIsReportedAndCanBeRetried) {
    file_FS* file = fopen_FS("/dev/bootflash", "rb+");
    // This succeeds because the bytes only reach the buffer; the chip is first written at the
    // flush.
    ASSERT_EQ(fwrite_FS("boot", 4, 1, file), 1U);
    mBoard.chip(0).registers.status |= 0x1C;
    EXPECT_EQ(fflush_FS(file), -1);
    EXPECT_EQ(errno, fs::kIoError);
    mBoard.chip(0).registers.status &= 0xE3;
    // Nothing is written to the file again, so the bytes found below come from the buffer, which
    // the failed flush must have kept. 0xE3 above clears exactly the bits that 0x1C set.
    EXPECT_EQ(fcloseFlushed(file), 0);
    EXPECT_EQ(cc::asText(cells(0, 4)), "boot");
}

class CrashDump : public RawFlash {
protected:
    // The writer's error, from memory of the size that the fatal stop has.
    std::string crash(
        const std::string& text, const std::function<void()>& beforeClose = [] {},
        const std::function<void()>& halfway = [] {}) {
        cc::Bytes arena(320 * 1024);
        std::pmr::monotonic_buffer_resource memory(arena.data(), arena.size(), &cc::pmr::nullResource());
        // The dump is declared after the arena and the resource, so it is destroyed before the
        // memory it was made from.
        const auto dump = cal::fs::makeCrashDump(memory);
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (i == text.size() / 2) {
                // Runs just before the character at index size / 2 is put, for 140,000 characters
                // before index 70,000. With an empty text it does not run at all.
                halfway();
            }
            dump->putc(text[i]);
        }
        beforeClose();
        const bool closed = dump->close();
        // Read after close(), so that an error met while closing is seen as well.
        const std::string error = dump->error() != nullptr ? dump->error() : "";
        // Text that could not be written still leaves a dump that is closed.
        EXPECT_EQ(closed, error.empty() || error == "CompleteWrite error") << error;
        return error;
    }

    // The fields are little-endian: the dump's number in bytes 2 and 3, the text's length in bytes
    // 4 to 7, and in byte 8 the mark 0xFD for a dump not yet read or 0xFC for one that was. The
    // second view is ten bytes long so that index 9, the end of the range, lies inside it.
    cc::Bytes header() { return {&cells(kCrashArea, 9)[0], &cells(kCrashArea, 10)[9]}; }
};

TEST_F(CrashDump, NumbersItsDumpsAndReplacesOnlyThoseThatWereRead) {
    EXPECT_EQ(crash(std::string(300, 'a')), "");
    // 300 is 0x12C, stored as 0x2C, 1.
    EXPECT_EQ(header(), (cc::Bytes{1, 0, 1, 0, 0x2C, 1, 0, 0, 0xFD}));
    EXPECT_EQ(crash("second"), "Earlier crashdump not read. Skipping overwrite");
    EXPECT_EQ(cc::asText(cells(kCrashArea + 9, 301)), std::string(300, 'a') + '\xFF');

    // The number normally goes up by one, but 0xFFFE is followed by 1, so neither 0xFFFF nor 0 is
    // given to a dump.
    for (const auto& [before, after] : {std::pair<std::uint16_t, std::uint8_t>{7, 8}, {0xFFFE, 1}}) {
        cc::storeLe(cells(kCrashArea + 2, 2), before);
        cells(kCrashArea, 9)[8] = 0xFC;
        EXPECT_EQ(crash("third"), "");
        EXPECT_EQ(header(), (cc::Bytes{1, 0, after, 0, 5, 0, 0, 0, 0xFD}));
        EXPECT_EQ(cc::asText(cells(kCrashArea + 9, 6)), "third\xFF");
    }
}

TEST_F(CrashDump, IsCutAtTheEndOfTheAreaAndStillComplete) {
    EXPECT_EQ(crash(std::string(300'000, 'a')), "");
    // The length is what was stored, not what was offered: 0x40000 - 9 = 0x3FFF7, or 262,135 of
    // the 300,000 characters.
    EXPECT_EQ(header(), (cc::Bytes{1, 0, 1, 0, 0xF7, 0xFF, 3, 0, 0xFD}));
    EXPECT_EQ(cc::asText(cells(kBootAreaEnd - 1, 2)), "a\xFF");
}

TEST_F(CrashDump, TellsItsFirstError) {
    const auto protect = [&] { mBoard.chip(0).registers.status |= 0x1C; };
    const auto unprotect = [&] { mBoard.chip(0).registers.status &= 0xE3; };
    // The text is written for a while and then cannot be; the header, written again, counts what the area holds.
    const std::size_t textSize = 140'000;
    EXPECT_EQ(crash(std::string(textSize, 'a'), unprotect, protect), "CompleteWrite error");
    const std::uint32_t length = cc::loadLe<std::uint32_t>(cells(kCrashArea + 4, 4));
    EXPECT_LT(length, textSize);
    EXPECT_TRUE(fs::isFilledWith(cells(kCrashArea + 9, length), 'a'));
    // The fill check above shows that the length is not too large; this erased cell shows that it
    // is not too small.
    EXPECT_EQ(cells(kCrashArea + 9 + length, 1)[0], 0xFF);
    cells(kCrashArea, 9)[8] = 0xFC;

    // 200 characters stay in the buffer until the end, so the protection set just before close()
    // is first noticed there.
    EXPECT_EQ(crash(std::string(200, 'a'), protect), "close error");
    // The chip is still protected from the call before, so this dump already fails when it starts.
    EXPECT_EQ(crash("text"), "cannot erase on new init");

    mBoard.fit(0, "none");
    ASSERT_FALSE(fs::init_flash0_drivers().identify());
    EXPECT_EQ(crash("text"), "cannot erase on new init");
}

TEST_F(CrashDump, TakesOverFromATransferThatWasUnderWay) {
    // Enabled, chip selected, and answers waiting in the FIFO.
    const soc::Register config(0xE000D000);
    ASSERT_TRUE(fs::init_flash0_drivers().port.transfer({fs::nor::kWriteEnable}));
    soc::Register(0xE000D014).write(1);
    config.clearBits(soc::bit(10));
    for (int i = 0; i < 5; ++i) {
        soc::Register(0xE000D01C).write(fs::nor::kReadStatus);
    }
    // The five answers were never taken out of the FIFO, and the dump must not mistake them for
    // answers to its own commands.
    EXPECT_EQ(crash("text"), "");
    EXPECT_EQ(cc::asText(cells(kCrashArea + 9, 4)), "text");
}

}  // namespace
