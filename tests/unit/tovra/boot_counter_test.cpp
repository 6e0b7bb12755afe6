#include "tovra/boot_counter.h"

#include <gmock/gmock.h>

#include "fs/api/file_api.h"
#include "tests/unit/support/console.h"
#include "tests/unit/support/mounted_volumes.h"

namespace {

constexpr const char* kPath = "/flash0/startup.mon";

class BootCounter : public testing::Test {
protected:
    test::MountedVolumes volumes;
};

// The CRCs are those of Python's binascii.crc_hqx(text, 0xFFFF). In the last case, a correct CRC lies past the 15 bytes
// that are read.
TEST_F(BootCounter, TrustsOnlyThreeFieldsUnderTheirCrc) {
    for (const auto& [text, count] : {std::pair{"4 0 50665", 4},
                                      {"0 0 3864", 0},
                                      {"65537 0 33607", 1},
                                      {"3  7 64216    ignored", 3},
                                      {"4 0 50666", 5},
                                      {"3 0 50665", 5},
                                      {"4 50665", 5},
                                      {"", 5},
                                      {"4      0      62689", 5}}) {
        test::writeFile(kPath, text);
        EXPECT_EQ(tovra::readBootCounter(), count) << text;
    }
}

TEST_F(BootCounter, AMissingFileOrADirectoryCountsAsFive) {
    EXPECT_EQ(tovra::readBootCounter(), 5);
    ASSERT_EQ(mkdir_FS(kPath, 0777), 0);
    EXPECT_EQ(tovra::readBootCounter(), 5);
    EXPECT_THAT(test::consoleOf([] { EXPECT_FALSE(tovra::writeBootCounter(4)); }),
                testing::EndsWith("TOVRA - Failed to create Boot Monitor file\r\n"
                                  "TOVRA - Boot counter not decremented to 4: the write failed\r\n"));
}

TEST_F(BootCounter, AFileThatCannotBeOpenedGivesNoAttempt) {
    ASSERT_TRUE(tovra::writeBootCounter(4));
    const test::AllHandlesTaken everyHandle(kPath);
    EXPECT_EQ(tovra::readBootCounter(), std::nullopt);
}

TEST_F(BootCounter, IsOnFlashOnceWritten) {
    EXPECT_EQ(test::consoleOf([] { ASSERT_TRUE(tovra::writeBootCounter(4)); }),
              "TOVRA - Decremented boot counter to 4 and converted to (count version crc)4 0 50665\r\n");
    volumes.restart();
    EXPECT_EQ(test::readFile(kPath), "4 0 50665");
}

// The file opens and takes the text into its buffer, and only the commit at the close finds that the chip has broken
// down: a count reported as written would let a firmware that fails at every start be started for ever.
TEST(BootCounterOnAFailingChip, IsWrittenOnlyWhenTheCommitReachesTheFlash) {
    for (const bool existed : {false, true}) {
        test::MountedVolumes board;
        if (existed) {
            ASSERT_TRUE(tovra::writeBootCounter(4));
        }
        board.chip(0).breakDownAt(1);
        const std::string console = test::consoleOf([] { EXPECT_FALSE(tovra::writeBootCounter(3)); });
        EXPECT_THAT(console, testing::Not(testing::HasSubstr("Decremented"))) << existed;
        EXPECT_THAT(console, testing::EndsWith("TOVRA - Boot counter not decremented to 3: the write failed\r\n"))
            << (existed ? "over a count" : "a first count");
    }
}

}  // namespace
