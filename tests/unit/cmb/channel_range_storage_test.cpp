/*
 * Stores a private channel range in a file and loads it back through one storage object. load()
 * answers with the default range whenever the file is absent or unusable, and logs the reason for
 * an unusable one, whereas store() throws when it cannot write. The constants are complete file
 * images, so they also pin the stored format byte for byte.
 */
#include "cmb/mim/channel_range_storage.h"

#include "tests/support/test_log.h"
#include "tests/unit/cmb/matchers.h"
#include "tests/unit/support/mounted_volumes.h"

namespace cmb::mim {
namespace {

constexpr MimChannelRange kDefault{10010000, 10020000};
constexpr MimChannelRange kAssigned{20000000, 20001000};
const std::string kPath = "/flash0/mim/mim_private_ranges.bin";

// The checksums are zlib's.
const cc::Bytes kAssignedFile{0x00, 0x00, 0x2D, 0x31, 0x01, 0xE8, 0x30, 0x31, 0x01, 0x29, 0x0A, 0xDF, 0x3C};
// Its checksum has to match, or load() would stop at the crc check and the version would not be
// reached. The same holds for the two range files below.
const cc::Bytes kVersionOneFile{0x01, 0x00, 0x2D, 0x31, 0x01, 0xE8, 0x30, 0x31, 0x01, 0x6A, 0x1E, 0xA4, 0x2B};
const cc::Bytes kHundredIdsFile{0x00, 0x00, 0x2D, 0x31, 0x01, 0x64, 0x2D, 0x31, 0x01, 0x89, 0x33, 0xAE, 0x8F};
// [9999000, 10009000[, which takes in public ids.
const cc::Bytes kPublicIdsFile{0x00, 0x98, 0x92, 0x98, 0x00, 0xA8, 0xB9, 0x98, 0x00, 0xB6, 0xBC, 0xC6, 0x68};

class RangeStorage : public testing::Test {
protected:
    test::MountedVolumes volumes;
    test::Log log;
    MimChannelRangeStorage storage{log.syslog().getLogger("mim"), kDefault, kPath};
};

TEST_F(RangeStorage, KeepsTheRangeAcrossAPowerLoss) {
    EXPECT_EQ(storage.load(), kDefault);
    storage.store(kAssigned);
    // The restart lies between storing and reading, so the bytes have to be on the volume by the
    // time store() returns.
    volumes.restart();
    EXPECT_EQ(test::readFile(kPath), cc::asText(kAssignedFile));
    EXPECT_EQ(storage.load(), kAssigned);
}

TEST_F(RangeStorage, FallsBackToTheDefaultForAFileThatItCannotUse) {
    cc::Bytes damaged = kAssignedFile;
    // One flipped bit in the body, with the old checksum kept, is enough to fail the crc check.
    damaged[5] ^= 1;
    const std::vector<std::pair<cc::Bytes, std::string>> cases{
        {damaged, "failed crc check!, was: 0x"},
        {kVersionOneFile, "failed version check!, was: 1, expected: 0"},
        {kHundredIdsFile, "failed range check!, was: 20000000-20000100"},
        {kPublicIdsFile, "failed range check!, was: 9999000-10009000"},
        {{kAssignedFile.begin(), kAssignedFile.end() - 1}, "exception!: 'InputArchiveBin: Insufficient Data 3'"},
        {{}, "exception!: 'Failed to read from file"},
    };
    // The same storage object serves all the cases, so load() has to read the file anew each time.
    for (const auto& [contents, line] : cases) {
        test::writeFile(kPath, contents);
        EXPECT_EQ(storage.load(), kDefault) << line;
        EXPECT_THAT(log.takeLines(), test::hasLine(line));
    }
}

TEST_F(RangeStorage, ReportsThatItCannotStore) {
    // A plain file takes the directory's name, so store() cannot create the directory and must
    // report it.
    test::writeFile("/flash0/mim", "a file where the directory belongs");
    EXPECT_THAT([&] { storage.store(kAssigned); },
                test::throwsText<std::ios_base::failure>(R"(Failed to create directory "/flash0/mim" recursively)"));
}

}  // namespace
}  // namespace cmb::mim
