/*
 * Tests the decision to boot a release and the loading that follows it. The first group passes the
 * manifest, signature, certificate and credential bundle from a fixture folder straight to the
 * authorisation or to the resolver, which explains its verdict. The second copies a complete
 * release onto a mounted volume and runs load_manifest() on it, then looks at memory, the entry
 * point and the words given to the bitstream callback. The security mode is a global, so the
 * helper, the fixture and the tests set it before they load or authorise anything.
 */
#include "libzelt/boot/load_manifest.h"

#include <cstring>
#include <random>

#include "libzelt/boot/verify_manifest.h"
#include "libzelt/core/datetime.h"
#include "libzelt/core/state.h"
#include "libzelt/trust/resolver.h"
#include "soc/port/host/host_soc.h"
#include "soc/register.h"
#include "tests/unit/libzelt/support.h"
#include "tests/unit/support/mounted_volumes.h"
#include "tests/unit/support/soak.h"

namespace zelt {
namespace {

using namespace std::chrono_literals;
using test::fixture;
using testing::HasSubstr;

// The order of the initialisers must follow that of the fields: manifest, signature, certificate,
// credentials.
release_files files_in(const std::filesystem::path& folder) {
    return {fixture(folder / "mf"), fixture(folder / "sig"), fixture(folder / "crt"), fixture(folder / "cpol")};
}

// Always judges in the enforced mode, with a new store. A refusal may arrive as a false result or
// as an error; both give false, but an error with any other message also fails the test.
bool is_authorized(const std::filesystem::path& folder) {
    security_mode = security_mode_t::enforced;
    storage store("null", false);
    manifest parsed;
    try {
        return authorize_boot(store, files_in(folder), parsed);
    } catch (const error& failure) {
        EXPECT_THAT(failure.what(), HasSubstr("Boot authorization failed"));
        return false;
    }
}

// The cases are those of tests/support/credential_cases.py.
TEST(Authorization, FollowsGenuineDelegationsAndNoOthers) {
    for (const bool granted : {true, false}) {
        // Every folder is a case of its own, so adding one under either directory is enough to
        // have it tested.
        for (const auto& entry :
             std::filesystem::directory_iterator(test::kFixtures / (granted ? "granted" : "refused"))) {
            const test::ZeltLog log;
            EXPECT_EQ(is_authorized(entry.path()), granted) << entry.path().filename() << "\n" << *log.text;
        }
    }
}

// Outside the enforced mode a release may come without a bundle, but its signer must still descend from a root.
TEST(Authorization, WithoutABundleStillWantsASignerThatARootIssued) {
    security_mode = security_mode_t::software;
    storage store("null", false);
    for (const auto& [folder, expected] : {std::pair{"granted/rsa_signer_with_the_test_credential_in_lower_case", true},
                                           {"refused/self_signed_signer", false}}) {
        release_files files = files_in(folder);
        // An empty bundle stands for one that was not supplied; the other three files stay as they
        // are.
        files.credentials.clear();
        manifest parsed;
        EXPECT_EQ(authorize_boot(store, files, parsed), expected) << folder;
    }
}

// A board judges a credential's window at the instant at which its clock starts, not at the time of the check: the
// verdict on a release must not change with how long the board ran before it looked. The native clock stands near
// that instant, so it is moved on by a day first.
TEST(Authorization, JudgesAWindowAtTheInstantTheClockStartsNotAtTheTimeOfTheCheck) {
    soc::host::advanceClock(24h);
    // A day is 24 * 3600 * 1000 = 86,400,000 milliseconds. Unless the clock has moved that far,
    // the two checks below could pass for the wrong reason.
    ASSERT_GE(datetime::now() - datetime::power_up, 86'400'000U);
    // Judged at the present time, this credential would have ended a day ago and the next one
    // would already be valid, so both verdicts would flip. The clock is not set back afterwards.
    EXPECT_TRUE(is_authorized("granted/credential_that_ends_as_the_clock_starts"));
    EXPECT_FALSE(is_authorized("refused/credential_that_starts_a_second_after_the_clock"));
}

TEST(Resolver, ExplainsItsVerdict) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"granted/delegation_by_policy", "has cred:OSTREL.FIRMWARE.RELEASE.SYSTEM permanently"},
        {"refused/credential_expired", "expired 2019-01-01T00:00:00+0000"},
        {"refused/forged_credential", "Invalid signature by '"},
        {"refused/forged_delegation", "'vendor' is not authorized to delegate policy cred:OSTREL"},
        {"refused/credential_passed_on_by_its_holder", "'holder' is not authorized to issue policy cred:OSTREL"},
        {"refused/authorities_that_signed_each_other", "'first' is not authorized"},
        {"refused/authorities_that_all_delegate_to_each_other", "too complex"},
        {"refused/extension_under_a_forged_issuer", "'team' is not authorized to issue policy cred:OSTREL"},
        {"refused/holder_whose_issuers_end_in_a_loop", "Could not verify certificate '"},
        {"refused/holder_below_a_line_of_issuers_too_long", "Could not verify certificate 'authority 0'"},
        {"refused/delegations_deeper_than_allowed", "'vendor 8' is not authorized to delegate policy cred:OSTREL"},
    };
    storage store("null", false);
    for (const auto& [folder, expected] : cases) {
        const release_files files = files_in(folder);
        // Each case gets its own resolver, so trust learnt from one bundle cannot affect the next.
        resolver authority(store);
        datetime::timestamp created = 0;
        authority.load(files.credentials, created);
        std::string explanation;
        // The verdict is dropped because only the wording matters here. The query is the first
        // policy recorded for the signer's fingerprint, so the bundle must yield at least one even
        // where it is going to be refused.
        static_cast<void>(
            authority.verify(authority.policies_for(fingerprint::of(files.certificate)).at(0), explanation));
        EXPECT_THAT(explanation, HasSubstr(expected)) << folder;
    }
}

TEST(Resolver, LogsWhyItTrustsTheAuthorityBehindAPolicy) {
    const std::pair<const char*, const char*> cases[] = {
        {"granted/delegation_by_policy", "'vendor' has trust:OSTREL.* permanently is trusted"},
        {"granted/delegation_by_extension", "'team' has trust:OSTREL.FIRMWARE.* by extension"},
    };
    storage store("null", false);
    for (const auto& [folder, line] : cases) {
        // A new log for each case keeps a line from the first from satisfying the second.
        const test::ZeltLog log;
        const release_files files = files_in(folder);
        resolver authority(store);
        datetime::timestamp created = 0;
        authority.load(files.credentials, created);
        std::string explanation;
        static_cast<void>(
            authority.verify(authority.policies_for(fingerprint::of(files.certificate)).at(0), explanation));
        EXPECT_THAT(*log.text, HasSubstr(line)) << folder;
    }
}

// The first credential's line of issuers leaves a record of the authority's issuer, which the second credential then
// gives a right.
TEST(Resolver, RecordsTheLineOfIssuersAndARightThatACertificateOnItGetsLater) {
    const test::ZeltLog log;
    EXPECT_TRUE(is_authorized(test::kFixtures / "granted/credentials_from_an_authority_and_from_its_issuer"));
    // These three checks look for the lines independently, so they do not prove the order in which
    // the lines were written.
    EXPECT_THAT(*log.text, HasSubstr("Add to trustees certificate 'ca' as ca and issuer '"));
    EXPECT_THAT(*log.text, HasSubstr("Add policy to 'ca'"));
    EXPECT_THAT(*log.text, HasSubstr("Has credential 'OSTREL.FIRMWARE.RELEASE.SYSTEM'"));
}

// Gives every test its own copy of a release that loads, which the test may then damage. The
// volumes are members, so they are mounted before the constructor body writes to them.
struct LoadManifest : testing::Test {
    LoadManifest() {
        security_mode = security_mode_t::enforced;
        const std::filesystem::path release = test::kFixtures / "several";
        for (const auto& entry : std::filesystem::recursive_directory_iterator(release)) {
            if (entry.is_regular_file()) {
                // The layout is kept: several/META/Ostrel.mf becomes /flash0/META/Ostrel.mf.
                test::writeFile("/flash0" / entry.path().lexically_relative(release), fixture(entry.path()));
            }
        }
    }

    // Reads memory at an address of the board, to see what a binary left there.
    static std::string_view text_at(std::uint32_t address, std::size_t size) {
        return cc::asText(cc::bytesAt(soc::pointerAt(address), size));
    }

    bool load(bitstream_callback configure) {
        return load_manifest(store, "/flash0/META/Ostrel.mf", &entry_point, configure);
    }

    test::MountedVolumes volumes;
    test::ZeltLog log;
    storage store{"null", false};
    // Starts as a pointer that is not null, so a null afterwards shows that the loader cleared it.
    void* entry_point = this;
};

TEST_F(LoadManifest, LoadsTheBinariesInOrderAndThenTheBitstream) {
    // Static, because the callback captures nothing and can reach no local variable.
    static int calls = 0;
    EXPECT_TRUE(load([](std::uint32_t* words, std::uint32_t count) {
        EXPECT_THAT(std::span(words, count), testing::ElementsAre(0xAA995566, 0x1234));
        // Both binaries must already be in memory when the callback runs, which is how the order
        // is proved.
        EXPECT_EQ(text_at(0x100000, 5), "first");
        EXPECT_EQ(text_at(0x200000, 6), "second");
        // A second call would return false and make the load fail.
        return ++calls == 1;
    }));
    EXPECT_EQ(calls, 1);
    // Execution starts at the second binary, not at the first.
    EXPECT_EQ(entry_point, reinterpret_cast<void*>(0x200000));
}

TEST_F(LoadManifest, GivesNoEntryWhenTheLogicFails) {
    // Both binaries are sound here, so the callback's refusal alone must withhold the entry point.
    EXPECT_FALSE(load([](std::uint32_t*, std::uint32_t) { return false; }));
    EXPECT_EQ(entry_point, nullptr);
}

TEST_F(LoadManifest, HandsOverNoBitstreamWhoseHashIsWrong) {
    bytes lengthened = readfile("/flash0/logic.tbit");
    // One extra zero byte changes the hash. The callback would accept anything, so the failure can
    // only come from the loader's own check.
    lengthened.push_back(0);
    writefile("/flash0/logic.tbit", lengthened);
    EXPECT_FALSE(load([](std::uint32_t*, std::uint32_t) { return true; }));
    EXPECT_THAT(*log.text, HasSubstr("hash mismatch on 'logic.tbit'"));
    EXPECT_EQ(entry_point, nullptr);
}

TEST_F(LoadManifest, ExcusesAMissingBundleOrAnArmouredCertificateOnlyOutsideTheEnforcedMode) {
    // A null callback is allowed: the release still loads although it contains a bitstream.
    const auto loads_in = [&](security_mode_t mode) {
        security_mode = mode;
        return load(nullptr);
    };
    const bytes signer = readfile("/flash0/META/Ostrel.crt");
    // The same certificate in its text form: its content is genuine, and only the encoding
    // differs.
    writefile("/flash0/META/Ostrel.crt", cc::asBytes(certificate(signer).as_string()));
    EXPECT_FALSE(loads_in(security_mode_t::enforced));
    EXPECT_TRUE(loads_in(security_mode_t::hardware));
    EXPECT_THAT(*log.text, HasSubstr("Booting anyway"));

    // Five bytes are too few for any certificate: such a file stands for none.
    writefile("/flash0/META/Ostrel.crt", cc::asBytes("12345"));
    EXPECT_FALSE(loads_in(security_mode_t::enforced));
    EXPECT_TRUE(loads_in(security_mode_t::hardware));

    // The signer is restored first, so that the missing bundle is the only fault left.
    writefile("/flash0/META/Ostrel.crt", signer);
    erase_file("/flash0/META/Ostrel.cpol");
    EXPECT_FALSE(loads_in(security_mode_t::enforced));
    EXPECT_TRUE(loads_in(security_mode_t::software));

    // The bundle is still missing here, so the software mode now has to excuse both absences at
    // once.
    erase_file("/flash0/META/Ostrel.sig");
    EXPECT_FALSE(loads_in(security_mode_t::enforced));
    EXPECT_TRUE(loads_in(security_mode_t::software));
}

// Each byte of each file with one bit changed, and with all of them.
TEST_F(LoadManifest, AChangedByteIsRefusedOrChangesNothingThatIsLoaded) {
    // Detaches the log collector, since this test loads the release a great many times.
    zelt_log_callback = nullptr;
    static std::vector<std::uint32_t> configured;
    // Wipes the recorded words and both load areas before each attempt, so results of an earlier
    // load cannot pass for new ones. A raised error counts as a refusal.
    const auto loads = [this] {
        configured.clear();
        std::memset(soc::pointerAt(0x100000), 0, 5);
        std::memset(soc::pointerAt(0x200000), 0, 6);
        try {
            return load([](std::uint32_t* words, std::uint32_t count) {
                configured.assign(words, words + count);
                return true;
            });
        } catch (const error&) {
            return false;
        }
    };

    // The fixed seed makes each run try the same changes.
    std::mt19937 random(1);
    unsigned tried = 0;
    unsigned harmless = 0;
    for (const std::string name : {"META/Ostrel.mf", "META/Ostrel.sig", "META/Ostrel.crt", "META/Ostrel.cpol",
                                   "first.bin", "second.bin", "logic.tbit"}) {
        const std::string path = "/flash0/" + name;
        const bytes genuine = readfile(path);
        // A soak run visits every byte. Otherwise the step is 1 to 40 bytes, drawn anew each time,
        // which samples each file at about one byte in twenty.
        for (std::size_t at = 0; at < genuine.size(); at += test::soaking() ? 1 : 1 + random() % 40) {
            // The remainder is taken before the shift, so the first mask has exactly one of the
            // eight bits set. With bit 3, 0x41 becomes 0x49; with 0xFF it becomes 0xBE.
            for (const unsigned bits : {1U << random() % 8, 0xFFU}) {
                SCOPED_TRACE(name + " at " + std::to_string(at));
                bytes changed = genuine;
                changed[at] = static_cast<std::uint8_t>(changed[at] ^ bits);
                writefile(path, changed);
                const bool loaded = loads();
                // A load is all or nothing to its caller: either the usual entry point or null,
                // never another address.
                EXPECT_EQ(entry_point, loaded ? reinterpret_cast<void*>(0x200000) : nullptr);
                // After a refusal the list must be empty, so the callback must not have received
                // any words from a release that is then turned down.
                EXPECT_EQ(configured,
                          (loaded ? std::vector<std::uint32_t>{0xAA995566, 0x1234} : decltype(configured){}));
                // Memory is compared only after a successful load; a refused one may already have
                // written there.
                EXPECT_TRUE(!loaded || (text_at(0x100000, 5) == "first" && text_at(0x200000, 6) == "second"));
                ++tried;
                harmless += loaded ? 1 : 0;
            }
        }
        // Restored before the next file is damaged, so that each attempt has just one changed
        // byte.
        writefile(path, genuine);
    }
    // The untouched release must load at the end, otherwise the refusals above might have had
    // another cause.
    EXPECT_TRUE(loads());
    // The number of harmless changes is printed for information and not checked.
    std::printf("%u changes, of which %u left the signed bytes loading\n", tried, harmless);
}

}  // namespace
}  // namespace zelt
