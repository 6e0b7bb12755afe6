/*
 * Exercises the library's basic services: error text, logging, debug switches, whole-file access,
 * text helpers, calendar time and random bytes. Tests that need files first mount volumes, which
 * stay up until the test ends, and then touch paths under /flash0 or /tmp. Tests that look at log
 * output hold a log object and read its collected text. The log threshold and the random source
 * are global, so a test that depends on the threshold sets it itself.
 */
#include <mbedtls/x509.h>

#include "fs/api/file_api.h"
#include "libzelt/core/datetime.h"
#include "libzelt/core/debug.h"
#include "libzelt/core/text.h"
#include "libzelt/crypto/random.h"
#include "tests/unit/libzelt/support.h"
#include "tests/unit/support/mounted_volumes.h"

namespace zelt {
namespace {

using testing::HasSubstr;

TEST(ZeltError, NamesItsPlaceAndIsCutToTheBuffer) {
    // Both kinds of slash count as separators, so only the last path component is kept.
    EXPECT_STREQ(error("B:/x\\y/storage", 42, "no %s", "key").what(), "storage(42): no key");
    // The prefix "a(1): " takes 6 characters, which leaves room for 1017 of the 2000 padding
    // spaces.
    EXPECT_EQ(error("a", 1, "%2000s", "").text.size(), 1023U);
}

TEST(ZeltError, CarriesTheResultOfTheTlsLibrary) {
    const test::ZeltLog log;
    EXPECT_THAT([] { ZELT_CHECK(MBEDTLS_ERR_X509_CERT_VERIFY_FAILED); },
                testing::Throws<error>(testing::Field(&error::code, -0x2700)));
    EXPECT_THAT(*log.text, testing::ContainsRegex("mbedtls: X509 - Certificate verification failed.*\\(-2700\\)"));
}

TEST(ZeltLog, EvaluatesNoArgumentOfALineThatIsDropped) {
    const test::ZeltLog log;
    zelt_log_threshold = log_notice;
    int evaluated = 0;
    // Had the dropped line evaluated its argument, the notice below would print 2 instead of 1.
    ZELT_PROGRESS("%d", ++evaluated);
    ZELT_NOTICE("%d", ++evaluated);
    EXPECT_THAT(*log.text, testing::MatchesRegex("core_test.cpp\\([0-9]+\\): 1\n"));
}

TEST(ZeltSwitch, IsAFileThatIsLookedAtOnce) {
    const test::MountedVolumes volumes;
    // Writing a file below it makes netboot a folder, which must not count as a switch.
    test::writeFile("/flash0/keystore/netboot/inside", "");
    test::writeFile("/flash0/keystore/debug", "");
    EXPECT_FALSE(debug("netboot"));
    EXPECT_TRUE(debug("debug"));

    // The switch was read above, so its answer must outlive the file and still let a detail line
    // past the notice threshold.
    erase_file("/flash0/keystore/debug");
    const test::ZeltLog log;
    zelt_log_threshold = log_notice;
    ZELT_DETAIL("shown all the same");
    EXPECT_THAT(*log.text, HasSubstr("shown all the same"));
}

TEST(ZeltFile, ReportsWhatItCouldNotTransfer) {
    const test::MountedVolumes volumes;
    EXPECT_RAISES(readfile("/flash0/none"), "failed to open '/flash0/none' for reading");
    EXPECT_RAISES(writefile("/flash0/no/folder", {}), "for writing");
    writefile("/flash0/empty", {});
    EXPECT_THAT(readfile("/flash0/empty"), testing::IsEmpty());
    // One byte over the limit: writing accepts it, and only reading the whole file back refuses.
    writefile("/flash0/large", bytes(max_whole_file_size + 1));
    EXPECT_RAISES(readfile("/flash0/large"), "too large");
    EXPECT_RAISES(writefile("/tmp/larger_than_the_volume", bytes(64 << 20)), "failed to write");
}

TEST(ZeltText, DumpsSixteenBytesALine) {
    // Seventeen bytes make a second line holding one, whose hex and text columns are padded to
    // full width.
    EXPECT_EQ(hexd(cc::asBytes("0123456789abcde\x7f~")),
              "00000000: 30 31 32 33 34 35 36 37 38 39 61 62 63 64 65 7f  0123456789abcde.\n"
              "00000010: 7e " +
                  std::string(46, ' ') + "~" + std::string(15, ' ') + "\n");
}

TEST(ZeltText, MatchesWildcardsWithoutBacktrackingForEver) {
    // In "*ab*c" the first star must give up its match at the first 'a', take that letter and
    // retry. The last case would take exponential time in a matcher that retries every star.
    const std::vector<std::tuple<std::string, std::string, bool>> cases{
        {"*.cpol", ".cpol", true}, {"a?c", "abc", true},
        {"a*c", "ac", true},       {"abc*", "abc", true},
        {"abc", "ab", false},      {"ab", "abc", false},
        {"*ab*c", "aabxbc", true}, {"a*", "Abc", false},
        {"?", "", false},          {"*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*b", std::string(200, 'a'), false},
    };
    for (const auto& [pattern, text, matches] : cases) {
        EXPECT_EQ(wildcard_match(pattern, text), matches) << pattern << " against " << text;
    }
}

TEST(ZeltTime, ConvertsCalendarTimes) {
    using namespace datetime;
    EXPECT_EQ(time_from_utc(2099, 12, 31, 23, 59, 59), 4102444799000U);
    // February 2021 has 28 days, so day 31 runs three days over into March.
    EXPECT_EQ(to_string(time_from_utc(2021, 2, 31, 1, 2, 3)), "2021-03-03T01:02:03+0000");
    EXPECT_EQ(to_string(time_from_utc(9999, 1, 1, 0, 0, 0)), "2201-01-01T00:00:00+0000");
    EXPECT_EQ(time_from_utc(1969, 12, 31, 0, 0, 0), 0U);
    // An exact second is expected, so nothing in the same process may have moved the clock before.
    EXPECT_EQ(to_string(now()), "2020-02-11T07:21:27+0000");
    EXPECT_RAISES(time_from_utc(2100, 1, 2, 3, 4, 5), "Invalid timestamp '2100-01-02T03:04:05'");
}

TEST(ZeltRandom, FillsLongBuffersAndNeverRunsDry) {
    for (int i = 0; i < 500; ++i) {
        random::sysrand().reseed();
    }
    bytes buffer(3000);
    random::sysrand().fill(buffer);
    EXPECT_LT(std::ranges::count(buffer, 0), 60);
    // About 12 of each value are expected: a constant, a short cycle or a skewed source shows here.
    std::array<unsigned, 256> counts{};
    for (const std::uint8_t byte : buffer) {
        ++counts[byte];
    }
    EXPECT_GE(std::ranges::count_if(counts, [](unsigned count) { return count != 0; }), 240);
    // The spread around the mean of 11.7 is about 3.4, so a sound source practically never reaches
    // 40.
    EXPECT_LT(std::ranges::max(counts), 40U);
    bytes next(buffer.size());
    random::sysrand().fill(next);
    EXPECT_NE(next, buffer);
}

}  // namespace
}  // namespace zelt
