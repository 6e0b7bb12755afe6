#include "tovra/boot_decision.h"

#include <gmock/gmock.h>

#include "libzelt/core/state.h"
#include "libzelt/store/syskeystore.h"
#include "tests/unit/support/console.h"
#include "tests/unit/support/mounted_volumes.h"

namespace {

using testing::ElementsAreArray;

constexpr const char* kCounterPath = "/flash0/startup.mon";
constexpr const char* kNoAttemptsLeft = "0 0 3864";

// Notes each call; fallback mode answers as it is told.
class RecordingRecovery final : public tovra::IRecovery {
public:
    explicit RecordingRecovery(std::vector<int> answers) : mAnswers(std::move(answers)) {}

    int start(tovra::FallbackReason reason, volume_mount_status_s& /*flash0Status*/) override {
        calls.push_back("start " + std::to_string(static_cast<int>(reason)));
        return mAnswers.at(mStarts++);
    }
    bool startSendingBootUpIndication() override {
        calls.emplace_back("indication");
        return true;
    }
    bool bootAckReceived() override {
        calls.emplace_back("acknowledgement");
        return false;
    }
    void cleanup() override { calls.emplace_back("cleanup"); }

    std::vector<std::string> calls;

private:
    std::vector<int> mAnswers;
    std::size_t mStarts = 0;
};

// Every case ends without a handoff, which would end the test. The counters' CRCs are Python's binascii.crc_hqx.
TEST(BootDecision, FallsBackForTheRightReasonAndCountsOnlyAnAttemptThatStarts) {
    struct Case {
        const char* name;
        bool mountFailed;
        std::optional<std::string> counter;
        std::vector<int> answers;
        std::vector<std::string> calls;
        std::size_t flashAttempts;
    };
    const std::vector<Case> cases{
        {"no release", false, std::nullopt, {1}, {"indication", "acknowledgement", "start 3"}, 1},
        {"no attempts left", false, kNoAttemptsLeft, {1}, {"indication", "acknowledgement", "start 3"}, 0},
        {"nobody came", false, kNoAttemptsLeft, {0}, {"indication", "acknowledgement", "start 3"}, 1},
        {"flash0 repaired", true, "2 0 57968", {1, 0}, {"start 1", "indication", "acknowledgement", "start 3"}, 2},
    };
    for (const Case& expected : cases) {
        test::MountedVolumes volumes;
        zelt::security_mode = zelt::security_mode_t::software;
        zelt::open_syskeystore();
        if (expected.counter) {
            test::writeFile(kCounterPath, *expected.counter);
        }
        volume_mount_status.failed = expected.mountFailed ? 1 : 0;
        RecordingRecovery recovery(expected.answers);
        tovra::KeyStores keyStores;
        const std::string console = test::consoleOf([&] { tovra::bootOrFallBack(keyStores, recovery); });
        volume_mount_status.failed = 0;

        EXPECT_THAT(recovery.calls, ElementsAreArray(expected.calls)) << expected.name;
        std::size_t attempts = 0;
        for (std::size_t at = console.find("Trying to boot from flash"); at != std::string::npos;
             at = console.find("Trying to boot from flash", at + 1)) {
            ++attempts;
        }
        EXPECT_EQ(attempts, expected.flashAttempts) << expected.name;
        EXPECT_EQ(test::readFile(kCounterPath), expected.counter) << expected.name;
    }
}

}  // namespace
