#include "tovra/update/flash_recovery.h"

#include <gmock/gmock.h>

#include "fs/wrappers/cal_fs.h"
#include "tests/unit/support/console.h"
#include "tests/unit/support/update_board.h"

namespace {

using test::readFile;
using test::writeFile;
using testing::HasSubstr;

constexpr const char* kKeyStore = zelt::storage::software_path;
constexpr const char* kBackup = "/flash1/swkeys.kdb.backup";

struct FlashRecovery : testing::Test, test::UpdateBoard {
    std::string prepare(bool expected = true) {
        return test::consoleOf([&] { EXPECT_EQ(tovra::prepareFlash(status), expected); });
    }

    static void makeBackup() { zelt::storage(kBackup, false).add_default_root_ca(); }
};

TEST_F(FlashRecovery, RemovesTheReleaseAndNothingElse) {
    const std::vector<std::string> removed{"/flash0/META/Ostrel.mf", "/flash0/dataModels/custom/a/b",
                                           "/flash1/appl/x",         "/flash1/pluginOptions/y",
                                           "/flash0/startup.mon",    "/flash0/a.bin.lbin",
                                           "/flash0/a.bin.old",      "/flash0/logic.tbit"};
    const std::vector<std::string> kept{"/flash0/bin", "/flash0/folder.bin/inner.bin", "/flash0/nodes", "/flash1/b.bin",
                                        "/flash0/mim/ranges.bin"};
    for (const auto& paths : {removed, kept}) {
        for (const std::string& path : paths) {
            writeFile(path, "content");
        }
    }
    EXPECT_EQ(prepare(), "TOVRA - Restoring security files from flash1\r\n");

    volumes.restart();
    for (const std::string& path : removed) {
        EXPECT_EQ(readFile(path), std::nullopt) << path;
    }
    for (const std::string& path : kept) {
        EXPECT_EQ(readFile(path), "content") << path;
    }
    EXPECT_EQ(CalIsDir("/flash0/dataModels/custom"), 0);
}

TEST_F(FlashRecovery, ErasesACorruptVolumeOnceAndRestoresItsKeyStore) {
    makeBackup();
    writeFile("/flash0/lost", "content");
    status.failed = 1;
    EXPECT_THAT(prepare(), HasSubstr("Security files restored succesfully!"));
    EXPECT_EQ(readFile("/flash0/lost"), std::nullopt);
    EXPECT_EQ(readFile(kKeyStore), readFile(kBackup));

    writeFile("/flash0/new", "content");
    prepare();
    EXPECT_EQ(readFile("/flash0/new"), "content");
}

TEST_F(FlashRecovery, RestoresAKeyStoreWhoseLossTheMountStatusHasForgotten) {
    makeBackup();
    prepare();
    EXPECT_EQ(readFile(kKeyStore), readFile(kBackup));
}

TEST_F(FlashRecovery, RestoresOnlyAKeyStoreThatIsLostAndKeepsTheRelease) {
    makeBackup();
    writeFile("/flash0/META/Ostrel.mf", "content");
    EXPECT_TRUE(tovra::restoreLostKeyStore());
    EXPECT_EQ(readFile(kKeyStore), readFile(kBackup));
    EXPECT_EQ(readFile("/flash0/META/Ostrel.mf"), "content");

    writeFile(kKeyStore, "its own");
    EXPECT_FALSE(tovra::restoreLostKeyStore());
    EXPECT_EQ(readFile(kKeyStore), "its own");
}

TEST_F(FlashRecovery, GoesOnWithoutABackupButNotWithoutAVolume) {
    status.formatted = 1;
    EXPECT_THAT(prepare(), HasSubstr("Continuing with software update"));

    volumes.powerCycle();
    volumes.fit(0, "none");
    status.failed = 1;
    EXPECT_THAT(prepare(false), HasSubstr("\" - caught. Returning error"));
    EXPECT_EQ(status.failed, 1U);
}

}  // namespace
