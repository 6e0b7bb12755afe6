// A file on flash0 against the same bytes through the bare driver on the other chip, in pieces of the same size.
#include "fs/mount/board_flash.h"
#include "fs/mount/mount.h"
#include "fs/wrappers/cal_file.h"
#include "tests/bench/fs/timed.h"
#include "tests/target/support/target_test.h"

namespace {

using cal::fs::CalFile;
using cal::fs::CalPath;
using cal::fs::OpenMode;

constexpr std::uint32_t kFileSize = 4 << 20;
constexpr std::uint32_t kPieceSize = 8192;
constexpr std::uint32_t kSectorSize = 512;
constexpr std::uint32_t kHeaderSectors = 2;
constexpr std::uint32_t kPayloadSectors = 126;

cc::Bytes piece(kPieceSize, 0x5A);

// The least that the format asks for: each sector with its tag, and each block erased, with its wear and signature.
void writeBare(fs::FlashChip& chip) {
    int result = 0;
    for (std::uint32_t sector = 0; sector < kFileSize / kSectorSize; ++sector) {
        const std::uint32_t block = sector / kPayloadSectors * fs::SpiNorFlash::kEraseBlockSize;
        const std::uint32_t index = sector % kPayloadSectors;
        if (index == 0) {
            result |= chip.eraseBlock(block);
            result |= chip.writeLong(block + 4, 1);
            result |= chip.writeLong(block, 0x424D310F);
        }
        result |=
            chip.write_data(block + (kHeaderSectors + index) * kSectorSize, cc::ByteView(piece).first(kSectorSize));
        result |= chip.writeLong(block + 12 + 4 * index, sector);
    }
    CHECK_EQ(result, 0);
}

void readBare(fs::FlashChip& chip) {
    for (std::uint32_t done = 0; done < kFileSize; done += kPieceSize) {
        CHECK_EQ(chip.read_data(done, piece), 0);
    }
}

// The shortest a program and an erase can be through the driver: a word of ones, which leaves the cells as they are,
// and one block, each with the status polls that follow it.
void programAndEraseBare(fs::FlashChip& chip) {
    constexpr int kWords = 64;
    int result = 0;
    test::timed("word programs floor", [&] {
        for (int word = 0; word < kWords; ++word) {
            result |= chip.writeLong(static_cast<std::uint32_t>(4 * word), 0xFFFFFFFF);
        }
    });
    std::printf("programs of a word: %d\n", kWords);
    test::timed("block erase floor", [&] { result |= chip.eraseBlock(0); });
    CHECK_EQ(result, 0);
}

void writeFile() {
    CalFile file(CalPath("/flash0/file"), OpenMode::Write);
    for (std::uint32_t done = 0; done < kFileSize; done += kPieceSize) {
        CHECK_EQ(fwrite_FS(piece.data(), kPieceSize, 1, file.get()), 1U);
    }
    CHECK_EQ(file.close(), 0);
}

void readFile() {
    const CalFile file(CalPath("/flash0/file"), OpenMode::Read);
    for (std::uint32_t done = 0; done < kFileSize; done += kPieceSize) {
        CHECK_EQ(fread_FS(piece.data(), kPieceSize, 1, file.get()), 1U);
    }
}

}  // namespace

TARGET_TEST(WriteAndReadFourMebibytes) {
    FsModuleList(FsStartPhase::First);
    CHECK_EQ(mount_named_volume("flash0"), 0);
    fs::BoardFlash& bare = *fs::init_flash1_drivers();
    CHECK(bare.identify());

    test::timed("write floor", [&] { writeBare(*bare.driver); });
    test::timed("write file", writeFile);
    test::timed("read floor", [&] { readBare(*bare.driver); });
    test::timed("read file", readFile);
    programAndEraseBare(*bare.driver);
}
