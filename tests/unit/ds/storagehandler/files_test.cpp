#include "cc/text.h"
#include "fs/port/errors.h"
#include "fs/wrappers/cal_fs.h"
#include "tests/unit/ds/storagehandler/storage_host.h"

namespace ds::storagehandler {
namespace {

using StoredFileTest = StorageHost;

std::string manifestNaming(const std::string& firmware) {
    return R"({"version": "1", "components": [{"name": "top.bit.tbit", "type": "bit", "phash": "SHA256-"},)"
           R"({"type": "bin", "phash": "SHA256-", "name": ")" +
           firmware + "\"}]}";
}

TEST_F(StoredFileTest, EachIdentifierWritesToItsPlaceAndIsErasedFromIt) {
    const struct {
        Fpi id;
        const char* extension;
        const char* path;
        Fpi erasedBy;
    } cases[] = {
        {2, "json", "/flash0/dataModels/firmware/2_7.json", 2},
        {60, "sig", "/flash0/META/Ostrel.sig", 2},
        {98, "a", "/flash0/dataModels/release/98_7.a", 98},
        {102, "a", "/flash0/dataModels/firmware/global/102_7.a", 102},
        {530, "a", "/flash1/pluginOptions/BasicIO/standard/530_7.a", 530},
        {600, "a", "/flash0/dataModels/firmware/feature/d2d/600_7.a", 600},
        {2150, "a", "/flash0/dataModels/fakeNodes/150/2150_7.a", 2150},
        {3005, "a", "/flash1/customization/options/5/7.a", 3005},
        {10005, "crt", "/flash1/appl/5/META/Ostrel.crt", 10005},
        {10105, "a", "/flash1/customization/appl/5/10105_7.a", 10100},
        {10205, "a", "/flash1/appl/5/global/10205_7.a", 10000},
    };
    start();
    for (const auto& [id, extension, path, erasedBy] : cases) {
        SCOPED_TRACE(path);
        EXPECT_EQ(write(id, 7, extension, "data"), RC_OK);
        EXPECT_EQ(write(id, 7, extension, "more"), RC_ERROR_FILE_API_FAILED);
        EXPECT_EQ(test::readFile(path), "data");
        EXPECT_EQ(erase(erasedBy), RC_OK);
        EXPECT_EQ(test::readFile(path), std::nullopt);
    }
}

// The firmware counts its starts under a configuration in this file: a file that may change the configuration begins
// the count again, and one that is refused changes nothing.
TEST_F(StoredFileTest, AnAcceptedOpenEndsTheConfigurationsStartCountAndARefusedOneLeavesIt) {
    start();
    test::writeFile(kStartupConfigMonitor, "2");
    EXPECT_EQ(open(60, 1, "json", 1), RC_ERROR_INVALID_FILE_PATH_IDENTIFIER);
    EXPECT_EQ(open(98, 1, "a/b", 1), RC_ERROR_UNSUPPORTED_FILE_EXTENSION);
    EXPECT_EQ(test::readFile(kStartupConfigMonitor), "2");
    EXPECT_EQ(write(2, 7, "json", "data"), RC_OK);
    EXPECT_EQ(test::readFile(kStartupConfigMonitor), std::nullopt);
}

TEST_F(StoredFileTest, RefusesTargetsThatAreUnknownUnsafeOrTooSmall) {
    start();
    EXPECT_EQ(open(60, 1, "json", 1), RC_ERROR_INVALID_FILE_PATH_IDENTIFIER);
    EXPECT_EQ(open(98, 1, "/../", 1), RC_ERROR_UNSUPPORTED_FILE_EXTENSION);
    // Each character alone that could lead the name out of its folder, or make it unprintable.
    for (const char* extension : {"a/b", "/", R"(a\b)", "a.b", "a\x01", "a\x1F", "a\x7F"}) {
        EXPECT_EQ(open(98, 1, extension, 1), RC_ERROR_UNSUPPORTED_FILE_EXTENSION) << extension;
    }
    // A space, the lowest printable character, is harmless. The boot flash is a device: no extension changes its name.
    EXPECT_EQ(write(98, 1, "a b", "data"), RC_OK);
    EXPECT_EQ(test::readFile("/flash0/dataModels/release/98_1.a b"), "data");
    EXPECT_EQ(write(3, 1, "/", "data"), RC_OK);
    EXPECT_EQ(open(201, 1, "", 1), RC_ERROR_UNSUPPORTED_FILE_EXTENSION);
    EXPECT_EQ(open(201, 2, "a", 1), RC_ERROR_INVALID_FILE_INDEX);
    EXPECT_EQ(open(201, 1, "a", 0xFFFFFFF8), RC_ERROR_LACK_MEMORY_FOR_FILE);
    EXPECT_EQ(write(201, 1, "a", "data"), RC_OK);
    EXPECT_EQ(open(201, 1, "a", 1), RC_ERROR_INVALID_FILE_INDEX) << "an EEPROM file is only ever appended";
    EXPECT_EQ(open(121, 1, "a", 1), RC_ERROR_UNSUPPORTED_COMMAND) << "the debug signals are not written";
    EXPECT_EQ(open(3, 1, "bin", 0x260001), RC_ERROR_LACK_MEMORY_FOR_FILE);
    EXPECT_EQ(open(101, 1, "a", 3), RC_OK);
    EXPECT_EQ(ask(NEXT_WRITE_REQUEST, chunk(0, "four")).returnCode, RC_ERROR_INVALID_OFFSET);
    EXPECT_EQ(read(101, 1), "RC_ERROR_FILE_NOT_FOUND");
}

std::uint64_t freeBytes(const char* volume) {
    CalVolumeUsage usage;
    EXPECT_EQ(CalGetVolumeUsage(volume, &usage), 0);
    return usage.freeBytes;
}

TEST_F(StoredFileTest, AFileLargerThanTheRoomLeftIsRefusedAtItsOpenWithNothingCreated) {
    start();
    const auto room = static_cast<std::uint32_t>(freeBytes("/flash0"));
    ASSERT_LT(room, 16U * 1024 * 1024);
    EXPECT_EQ(open(2, 7, "json", room + 1), RC_ERROR_LACK_MEMORY_FOR_FILE);
    EXPECT_EQ(test::readFile("/flash0/dataModels/firmware/2_7.json"), std::nullopt);
    EXPECT_EQ(freeBytes("/flash0"), room);
    EXPECT_EQ(open(2, 7, "json", room), RC_OK);
}

TEST_F(StoredFileTest, AFileThatMeetsAFullVolumeIsRefusedAsTooLargeAndLeavesTheRoomAsItWas) {
    start();
    // All the room that the volume has at the open, of which another writer then takes some.
    const auto declared = static_cast<std::uint32_t>(freeBytes("/flash0"));
    ASSERT_EQ(open(2, 7, "json", declared), RC_OK);
    test::writeFile("/flash0/other", std::string(100'000, 'o'));
    const std::string piece(4072, 'x');
    std::size_t offset = 0;
    ReturnCode written = RC_OK;
    while (written == RC_OK && offset < declared) {
        written = ask(NEXT_WRITE_REQUEST,
                      chunk(offset, piece.substr(0, std::min<std::size_t>(piece.size(), declared - offset))))
                      .returnCode;
        offset += piece.size();
    }
    EXPECT_EQ(written, RC_ERROR_LACK_MEMORY_FOR_FILE);
    EXPECT_EQ(test::readFile("/flash0/dataModels/firmware/2_7.json"), std::nullopt);
    EXPECT_EQ(write(2, 7, "json", "data"), RC_OK);
}

TEST_F(StoredFileTest, AFullVolumeRefusesTheNextFileAsTooLarge) {
    start();
    ASSERT_EQ(write(2, 1, "json", "data"), RC_OK);
    file_FS* filler = fopen_FS("/flash0/filler", "wb");
    ASSERT_NE(filler, nullptr);
    const std::string piece(64 * 1024, 'x');
    while (fwrite_FS(piece.data(), 1, piece.size(), filler) == piece.size()) {
    }
    ASSERT_EQ(errno, fs::kNoSpace);
    ASSERT_EQ(fcloseFlushed(filler), 0);
    EXPECT_EQ(open(2, 2, "json", 4), RC_ERROR_LACK_MEMORY_FOR_FILE);
}

TEST_F(StoredFileTest, ImagesTakeTheirNamesFromTheManifestAndGoWithIt) {
    start();
    test::writeFile("/flash0/readme.txt", "stays");
    EXPECT_EQ(write(2, 1, "bin", "code"), RC_ERROR_UNSUPPORTED_FILE_EXTENSION);
    EXPECT_EQ(write(2, 1, "mf", manifestNaming("core.bin")), RC_OK);
    EXPECT_EQ(write(2, 1, "bin", "code"), RC_OK);
    EXPECT_EQ(test::readFile("/flash0/core.bin"), "code");
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(erase(2), RC_OK);
        EXPECT_EQ(write(2, 1, "mf", manifestNaming("images/core.bin")), RC_OK);
        EXPECT_EQ(write(2, 1, "bin", "code"), RC_OK) << round;
    }
    EXPECT_EQ(test::readFile("/flash0/images/core.bin"), "code");
    for (const char* name : {"../flash1/x.bin", R"(a\\x.bin)", "x.bin.bin"}) {
        EXPECT_EQ(erase(2), RC_OK);
        EXPECT_EQ(write(2, 1, "mf", manifestNaming(name)), RC_ERROR_ACTION_FAILED) << name;
        EXPECT_EQ(state(), RC_NODE_STATE_IDLE);
        ask(PREPARE_REQUEST);
    }
    EXPECT_EQ(test::readFile("/flash0/core.bin"), std::nullopt);
    EXPECT_EQ(test::readFile("/flash0/images/core.bin"), std::nullopt);
    EXPECT_EQ(test::readFile("/flash0/readme.txt"), "stays");
}

// Whatever stands where the boot counter's file goes, the next start must be able to write its count there.
TEST_F(StoredFileTest, TheEraseOfAReleaseRemovesWhateverStandsWhereTheBootCounterGoes) {
    start();
    for (const char* inside : {"", "/in the way", "/a/b/c"}) {
        const std::string counter = "/flash0/startup.mon";
        if (*inside == '\0') {
            test::writeFile(counter, "4 0 50665");
        } else {
            test::writeFile(counter + inside, "");
        }
        EXPECT_EQ(erase(2), RC_OK) << inside;
        filestat_FS status;
        EXPECT_NE(stat_FS(counter.c_str(), &status), 0) << inside;
    }
}

// The manifest's rule for names holds when a host closes it, so that no accepted name fails when its file is written.
TEST_F(StoredFileTest, ImageNamesFollowTheManifestsRuleWhenTheManifestIsClosed) {
    start();
    std::string longest;
    for (int folder = 0; folder < 16; ++folder) {
        longest += std::string(60, 'a') + "/";
    }
    longest += std::string(1015 - longest.size() - 4, 'x') + ".bin";
    for (const std::string& name : {longest, std::string(251, 'y') + ".bin"}) {
        EXPECT_EQ(erase(2), RC_OK);
        EXPECT_EQ(write(2, 1, "mf", manifestNaming(name)), RC_OK) << name.size();
        EXPECT_EQ(write(2, 1, "bin", "code"), RC_OK) << name.size();
        EXPECT_EQ(test::readFile("/flash0/" + name), "code") << name.size();
    }
    const std::string too_long = std::string(252, 'y') + ".bin";
    for (const char* name : {"caf\\u00e9.bin", "fw\\n.bin", "a//b.bin", "a/./b.bin", "a/-b.bin", too_long.c_str()}) {
        EXPECT_EQ(erase(2), RC_OK);
        EXPECT_EQ(write(2, 1, "mf", manifestNaming(name)), RC_ERROR_ACTION_FAILED) << name;
        ask(PREPARE_REQUEST);
    }
}

TEST_F(StoredFileTest, ListsInPagesAndSkipsForeignNames) {
    start();
    test::writeFile("/tmp/debugSignals/notes.txt", "");
    // File indexes run from 1 to 255.
    test::writeFile("/tmp/debugSignals/121_0.json", "");
    test::writeFile("/tmp/debugSignals/121_256.json", "");
    for (int i = 40; i > 0; --i) {
        test::writeFile(cc::concat("/tmp/debugSignals/121_", i, ".json"), i == 1 ? "123456789" : "other");
    }
    Request request = about(121);
    for (const auto& [offset, code, count] : {std::tuple{0, RC_OK_NOT_ALL_LISTS, 31},
                                              {31, RC_OK_ALL_LISTS, 9},
                                              {40, RC_OK_ALL_LISTS, 0},
                                              {41, RC_ERROR_INVALID_LISTING_OFFSET, 0}}) {
        request.listingOffset = static_cast<std::uint16_t>(offset);
        const Response page = ask(LIST_REQUEST, request);
        EXPECT_EQ(page.returnCode, code);
        EXPECT_EQ(page.listing.size(), count);
    }
    EXPECT_EQ(ask(LIST_REQUEST, about(121, 1)).listing, (Listing{{121, 0, 1, {cal::blockTag("json"), 0xCBF43926, 9}}}));
    EXPECT_EQ(read(121, 1), "123456789");
}

TEST_F(StoredFileTest, FindsTheFilesOfNodesAndPrefersTemporaryOnes) {
    start();
    for (const char* path : {"/flash0/nodes/a/indirect/40011_1.x", "/flash0/nodes/a/indirect/40010_2.x",
                             "/tmp/nodes/a/indirect/40010_1.x", "/flash0/nodes/a/data/d"}) {
        test::writeFile(path, path);
    }
    EXPECT_EQ(ask(LIST_REQUEST, about(40000)).listing.size(), 2);
    EXPECT_EQ(read(40010, 1), "/tmp/nodes/a/indirect/40010_1.x");
    EXPECT_EQ(read(40010, 2), "RC_ERROR_FILE_NOT_FOUND");
    EXPECT_EQ(read(120, 1), "/flash0/nodes/a/data/d");
    EXPECT_EQ(erase(120), RC_OK);
    EXPECT_EQ(read(120, 1), "RC_ERROR_FILE_NOT_FOUND");
}

TEST_F(StoredFileTest, FindsTheDataOfNodesAtAnyDepthInTheOrderOfAWalk) {
    std::string deep = "/flash0/nodes/d";
    for (int level = 0; level < 150; ++level) {
        deep += "/a";
    }
    // Listed in this order: a folder's sub-folders are walked before its next sibling.
    const std::string paths[] = {"/flash0/nodes/a/b/data/f", "/flash0/nodes/a/data/f", "/flash0/nodes/c/data/f",
                                 deep + "/data/f", deep + "/indirect/40012_1.x"};
    for (const std::string& path : paths) {
        test::writeFile(path, path);
    }
    start();
    for (std::uint8_t index = 1; index <= 4; ++index) {
        EXPECT_EQ(read(120, index), paths[index - 1]);
    }
    EXPECT_EQ(ask(LIST_REQUEST, about(40000)).listing.size(), 1);
    EXPECT_EQ(read(40012, 1), paths[4]);
}

TEST_F(StoredFileTest, EepromFilesAreAppendedAndErasedFromTheEnd) {
    start();
    const std::string longer(250, 'x');
    EXPECT_EQ(write(201, 1, "a", "123456789"), RC_OK);
    EXPECT_EQ(write(201, 2, "b", longer), RC_OK);
    EXPECT_EQ(read(201, 2), longer);
    EXPECT_EQ(erase(201, 1), RC_ERROR_ERASE_PERMISSION_DENIED);
    EXPECT_EQ(erase(201, 2), RC_OK);
    EXPECT_EQ(read(201, 2), "RC_ERROR_FILE_NOT_FOUND");
    EXPECT_EQ(ask(OPEN_FILE_READ_REQUEST, about(201, 1)).fileHeader.crc, 0xCBF43926);
}

TEST_F(StoredFileTest, ReshapesOnePartitionAndKeepsTheFilesOfARefusedRemoval) {
    start();
    ASSERT_EQ(write(201, 1, "a", "local"), RC_OK);
    ASSERT_EQ(write(101, 1, "b", "global"), RC_OK);
    const auto reshape = [&](Fpi id, std::uint32_t size, std::uint8_t count = 1) {
        Request request = about(id);
        request.partitionCount = count;
        request.partitionSizes = {size};
        return ask(FORMAT_PARTITION_REQUEST, request);
    };
    EXPECT_EQ(reshape(201, 0).returnCode, RC_ERROR_ACTION_FAILED);
    EXPECT_EQ(read(201, 1), "local");
    EXPECT_EQ(reshape(201, 4096, 2).returnCode, RC_ERROR_INVALID_PARTITION_COUNT);
    EXPECT_EQ(reshape(203, 4096).returnCode, RC_ERROR_INVALID_FILE_PATH_IDENTIFIER);
    EXPECT_EQ(reshape(201, 8192).returnCode, RC_OK);
    EXPECT_EQ(read(201, 1), "RC_ERROR_FILE_NOT_FOUND");

    ASSERT_EQ(write(201, 1, "a", "local"), RC_OK);
    const Response resized = reshape(201, 4096);
    EXPECT_EQ(resized.returnCode, RC_OK);
    EXPECT_EQ(resized.partitionSizes[0], 4096);
    EXPECT_EQ(read(201, 1), "RC_ERROR_FILE_NOT_FOUND");
    EXPECT_EQ(read(101, 1), "global");

    EXPECT_EQ(reshape(204, 512).partitionCount, 3);
    EXPECT_EQ(reshape(204, 0).partitionCount, 2);
    EXPECT_EQ(reshape(204, 0).returnCode, RC_OK);
}

TEST_F(StoredFileTest, ListsAGroupOfIdentifiersInItsOrder) {
    start();
    for (const char* path : {"/tmp/dataModels/dynamic/dynamicManifest.lson", "/flash1/appl/1/global/a.json",
                             "/tmp/nodes/a/indirect/40005_1.lson", "/flash0/dataModels/firmware/global/b.json",
                             "/flash0/dataModels/release/98_1.json"}) {
        test::writeFile(path, path);
    }
    ASSERT_EQ(write(101, 1, "a", "global"), RC_OK);
    ASSERT_EQ(write(201, 1, "b", "local"), RC_OK);
    const auto identifiers = [&](Fpi group) {
        std::vector<Fpi> found;
        for (const ListingEntry& entry : ask(LIST_REQUEST, about(group)).listing) {
            found.push_back(entry.fpi);
        }
        return found;
    };
    EXPECT_EQ(identifiers(0), (std::vector<Fpi>{100, 101, 10201, 40005, 102}));
    EXPECT_EQ(identifiers(0xFF00), (std::vector<Fpi>{100, 101, 40005}));
    EXPECT_EQ(identifiers(0xFFFF), (std::vector<Fpi>{100, 101, 102, 10201, 40005, 201}));
    EXPECT_EQ(ask(LIST_REQUEST, about(98)).returnCode, RC_ERROR_INVALID_FILE_PATH_IDENTIFIER);
}

TEST_F(StoredFileTest, CountsTheFilesOfAFolderUpToTheLastIndex) {
    start();
    test::writeFile("/tmp/dataModels/dynamic/dynamicManifest.lson", "dynamic");
    EXPECT_EQ(read(100, 7), "dynamic");

    test::writeFile("/tmp/dataModels/global/a.json", "fallback");
    EXPECT_EQ(read(102, 1), "fallback");
    test::writeFile("/flash0/dataModels/firmware/global/b.json", "global");
    EXPECT_EQ(read(102, 1), "global");
    EXPECT_EQ(read(102, 2), "RC_ERROR_FILE_NOT_FOUND");

    for (int i = 0; i < 256; ++i) {
        test::writeFile(cc::concat("/tmp/datalogging/user/captures/", i), "");
    }
    Request rest = about(353);
    rest.listingOffset = 250;
    const Response last = ask(LIST_REQUEST, rest);
    EXPECT_EQ(last.returnCode, RC_OK_ALL_LISTS);
    ASSERT_EQ(last.listing.size(), 5);
    EXPECT_EQ(last.listing.back().fileIndex, 255);
    EXPECT_EQ(read(353, 255), "");
}

}  // namespace
}  // namespace ds::storagehandler
