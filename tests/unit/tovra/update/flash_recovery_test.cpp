#include "tovra/update/flash_recovery.h"

#include <gmock/gmock.h>

#include "fs/wrappers/cal_file.h"
#include "fs/wrappers/cal_fs.h"
#include "libzelt/core/state.h"
#include "libzelt/crypto/key_area.h"
#include "tests/unit/support/console.h"
#include "tests/unit/support/update_board.h"
#include "tovra/update/key_store_repair.h"

namespace {

using test::readFile;
using test::writeFile;
using testing::HasSubstr;
using Mode = zelt::security_mode_t;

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

// Whatever stands where the boot counter's file goes, the next start must be able to write its count there.
TEST_F(FlashRecovery, RemovesWhateverStandsWhereTheBootCounterGoes) {
    const std::string counter = "/flash0/startup.mon";
    for (const char* inside : {"", "/in the way", "/a/b/c"}) {
        if (*inside == '\0') {
            writeFile(counter, "4 0 50665");
        } else {
            writeFile(counter + inside, "");
        }
        static_cast<void>(prepare());
        volumes.restart();
        filestat_FS found;
        EXPECT_NE(stat_FS(counter.c_str(), &found), 0) << inside;
    }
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

TEST_F(FlashRecovery, MendingRestoresALostKeyStoreAndKeepsTheRelease) {
    makeBackup();
    writeFile("/flash0/META/Ostrel.mf", "content");
    EXPECT_THAT(test::consoleOf(tovra::mendKeyStores), HasSubstr("Security files restored succesfully!"));
    EXPECT_EQ(readFile(kKeyStore), readFile(kBackup));
    EXPECT_EQ(readFile("/flash0/META/Ostrel.mf"), "content");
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

// Writes one file until the volume takes no more.
void fill(const std::string& path) {
    cal::fs::CalFile file(cal::fs::CalPath(path), cal::fs::OpenMode::Write);
    const std::string chunk(4096, 'x');
    while (fwrite_FS(chunk.data(), 1, chunk.size(), file.get()) == chunk.size()) {
    }
    static_cast<void>(file.close());
}

// flash0 has lost its key store, and the folder for it cannot be made as things stand.
struct KeyStoreCase {
    const char* name;
    void (*arrange)();
    bool restored;
};

struct UnrestorableKeyStore : FlashRecovery, testing::WithParamInterface<KeyStoreCase> {};

TEST_P(UnrestorableKeyStore, IsLoggedAndTheUpdateGoesOn) {
    makeBackup();
    writeFile("/flash0/META/Ostrel.mf", "content");
    GetParam().arrange();

    std::string console;
    EXPECT_NO_THROW(console = prepare());
    EXPECT_FALSE(readFile("/flash0/META/Ostrel.mf").has_value());
    EXPECT_FALSE(readFile("/flash0/old.bin").has_value());
    EXPECT_EQ(readFile(kKeyStore) == readFile(kBackup), GetParam().restored);
    if (!GetParam().restored) {
        EXPECT_THAT(console, HasSubstr("CalMkdir failed while trying to create /flash0/keystore"));
        EXPECT_THAT(test::consoleOf([] { EXPECT_NO_THROW(tovra::mendKeyStores()); }),
                    HasSubstr("CalMkdir failed while trying to create /flash0/keystore"));
    }
}

INSTANTIATE_TEST_SUITE_P(FlashRecovery, UnrestorableKeyStore,
                         testing::Values(
                             // The old release goes first, and leaves room for the key store.
                             KeyStoreCase{"FullOfTheOldRelease", [] { fill("/flash0/old.bin"); }, true},
                             KeyStoreCase{"AFileWhereTheFolderBelongs",
                                          [] { writeFile("/flash0/keystore", "content"); }, false}),
                         [](const auto& param) { return std::string(param.param.name); });

constexpr const char* kHardwareStore = zelt::storage::hardware_path;
constexpr const char* kHardwareBackup = "/flash1/hwkeys.kdb.backup";

// A board with the keys of its secure element, and a store under them with its backup.
struct DamagedKeyStore : FlashRecovery {
    DamagedKeyStore() {
        zelt::secret_key key;
        key.fill(1);
        zelt::premaster_key().set(key);
        key.fill(2);
        zelt::master_secret().set(key);
        zelt::storage(kHardwareStore, false).add_default_root_ca();
        sound = readFile(kHardwareStore).value();
        writeFile(kHardwareBackup, sound);
    }

    ~DamagedKeyStore() override {
        zelt::master_secret().erase();
        zelt::premaster_key().erase();
        zelt::security_mode = Mode::software;
    }

    // Opens the system store as the start-up does, and answers the mode that the board is left in.
    static Mode start(Mode mode) {
        zelt::security_mode = mode;
        zelt::open_syskeystore();
        return zelt::security_mode;
    }

    static std::string headerFlipped(std::string store) {
        store.at(10) ^= 1;
        return store;
    }

    std::string sound;
};

TEST_F(DamagedKeyStore, IsRestoredFromItsBackupAndServesInItsModeFromTheNextStart) {
    struct Case {
        Mode mode;
        std::string store;
        Mode lowered;
    };
    for (const auto& [mode, store, lowered] : {
             Case{Mode::hardware, headerFlipped(sound), Mode::software},
             Case{Mode::enforced, headerFlipped(sound), Mode::enforced},
             Case{Mode::hardware, sound.substr(0, 50), Mode::hardware},
             Case{Mode::enforced, "", Mode::enforced},
         }) {
        SCOPED_TRACE(testing::Message() << "mode " << static_cast<int>(mode) << ", " << store.size() << " bytes");
        writeFile(kHardwareStore, store);
        ASSERT_EQ(start(mode), lowered);
        EXPECT_THAT(prepare(), HasSubstr("Security files restored succesfully!"));
        EXPECT_TRUE(readFile(kHardwareStore) == sound);

        EXPECT_EQ(start(mode), mode);
        EXPECT_FALSE(zelt::syskeystore().null());
    }
}

TEST_F(DamagedKeyStore, IsMendedWithoutTouchingTheReleaseAndASoundOneIsKept) {
    writeFile("/flash0/META/Ostrel.mf", "content");
    writeFile(kHardwareStore, headerFlipped(sound));
    start(Mode::hardware);
    EXPECT_THAT(test::consoleOf(tovra::mendKeyStores), HasSubstr("Security files restored succesfully!"));
    EXPECT_TRUE(readFile(kHardwareStore) == sound);
    EXPECT_EQ(readFile("/flash0/META/Ostrel.mf"), "content");

    EXPECT_EQ(start(Mode::hardware), Mode::hardware);
    EXPECT_EQ(test::consoleOf(tovra::mendKeyStores), "");
    EXPECT_TRUE(readFile(kHardwareStore) == sound);
}

TEST_F(DamagedKeyStore, IsKeptAsItIsWhenNoSoundBackupAsLargeIsThere) {
    const auto noBackup = [] { zelt::erase_file(kHardwareBackup); };
    const auto damagedBackup = [this] { writeFile(kHardwareBackup, headerFlipped(sound)); };
    const auto keysLost = [] { zelt::master_secret().erase(); };
    for (const auto& [store, change] : {
             std::pair{headerFlipped(sound), std::function<void()>(noBackup)},
             {headerFlipped(sound), damagedBackup},
             // Items are only ever appended, so this store is the newer.
             {headerFlipped(sound) + std::string(200, 'x'), [] {}},
             // The secure element did not answer: neither file opens, and both are sound.
             {sound, keysLost},
         }) {
        SCOPED_TRACE(testing::Message() << store.size() << " bytes");
        writeFile(kHardwareStore, store);
        writeFile(kHardwareBackup, sound);
        start(Mode::hardware);
        change();
        EXPECT_THAT(prepare(), HasSubstr("Failed to restore security files!"));
        EXPECT_TRUE(readFile(kHardwareStore) == store);
    }
}

TEST_F(DamagedKeyStore, ASoundStoreIsLeftAloneWhateverItsBackup) {
    writeFile(kHardwareBackup, headerFlipped(sound) + "more");
    start(Mode::hardware);
    EXPECT_EQ(prepare(), "TOVRA - Restoring security files from flash1\r\n");
    EXPECT_TRUE(readFile(kHardwareStore) == sound);
}

}  // namespace
