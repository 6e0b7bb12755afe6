#include "tovra/boot_decision.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <tuple>

#include "cc/text.h"
#include "fs/wrappers/cal_fs.h"
#include "libzelt/core/state.h"
#include "libzelt/store/syskeystore.h"
#include "sim/devices/device_configuration.h"
#include "tests/unit/support/console.h"
#include "tests/unit/support/mounted_volumes.h"
#include "tests/unit/tovra/board_with_release.h"
#include "tovra/bitstream_loader.h"
#include "tovra/logic_state.h"

namespace {

using test::BoardWithRelease;
using test::kCounterPath;
using test::kFirmwareOnly;
using test::kOutOfReach;
using test::kReturned;
using test::kWithBitstream;
using testing::ElementsAreArray;

constexpr const char* kNoAttemptsLeft = "0 0 3864";

// Notes each call; fallback mode answers as it is told.
class RecordingRecovery final : public tovra::IRecovery {
public:
    explicit RecordingRecovery(std::vector<int> answers) : mAnswers(std::move(answers)) {}

    int start(tovra::FallbackReason reason, volume_mount_status_s& /*flash0Status*/) override {
        note("start " + std::to_string(static_cast<int>(reason)));
        if (whileInFallback) {
            whileInFallback();
        }
        return mAnswers.at(mStarts++);
    }
    bool startSendingBootUpIndication() override {
        note("indication");
        return true;
    }
    bool bootAckReceived() override {
        note("acknowledgement");
        return acknowledged;
    }
    void cleanup() override {
        note(showCounter ? "cleanup with " + test::readFile(kCounterPath).value_or("no counter") : "cleanup");
    }

    std::vector<std::string> calls;
    // Each call on standard error too, where a handoff, which ends the program, leaves them.
    bool echo = false;
    // Whether a tool asked the board to stay in the boot loader.
    bool acknowledged = false;
    // The count on flash as the handoff begins, with the cleanup.
    bool showCounter = false;
    // What happens on the board while fallback mode runs.
    std::function<void()> whileInFallback;

private:
    void note(std::string call) {
        if (echo) {
            std::fprintf(stderr, "%s; ", call.c_str());
        }
        calls.push_back(std::move(call));
    }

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

// A folder where the count belongs reads as a missing file, and cannot be written: as on a full flash0, the count would
// never go down. The handoff ends the program, so each case runs in a program of its own.
TEST(BootDecision, AFirmwareWhoseCountCannotBeWrittenIsStartedOnlyAfterFallbackMode) {
    struct Case {
        const char* name;
        std::vector<int> answers;
        int status;
        const char* calls;
    };
    const std::vector<Case> cases{
        {"a host came", {1}, kReturned, "^indication; acknowledgement; start 3; $"},
        {"nobody came", {0}, EXIT_SUCCESS, "^indication; acknowledgement; start 3; cleanup; handoff to 0x100000\n$"},
    };
    for (const Case& expected : cases) {
        const auto decide = [&expected] {
            const BoardWithRelease board(kFirmwareOnly);
            if (mkdir_FS(kCounterPath, 0777) != 0) {
                std::_Exit(EXIT_FAILURE);
            }
            RecordingRecovery recovery(expected.answers);
            recovery.echo = true;
            tovra::KeyStores keyStores;
            tovra::bootOrFallBack(keyStores, recovery);
            std::_Exit(kReturned);
        };
        EXPECT_EXIT(decide(), testing::ExitedWithCode(expected.status), expected.calls) << expected.name;
    }
}

// A start that is counted before the handoff, a tool that holds the board (reason 4), a flash0 that had to be formatted
// (reason 1) and an entry that is refused after a good load. The program prints the count where it ends.
TEST(BootDecision, CountsEachStartBeforeTheHandoffAndFallsBackForTheRightReason) {
    struct Case {
        const char* name;
        const char* manifest;
        bool formatted;
        bool acknowledged;
        std::vector<int> answers;
        int status;
        const char* calls;
    };
    const std::vector<Case> cases{
        {"counted",
         kFirmwareOnly,
         false,
         false,
         {},
         EXIT_SUCCESS,
         "^indication; acknowledgement; cleanup with 1 0 31148; handoff to 0x100000\n$"},
        {"held, nobody came",
         kFirmwareOnly,
         false,
         true,
         {0},
         EXIT_SUCCESS,
         "^indication; acknowledgement; start 4; cleanup with 1 0 31148; handoff to 0x100000\n$"},
        {"held, a host came",
         kFirmwareOnly,
         false,
         true,
         {1},
         kReturned,
         "^indication; acknowledgement; start 4; counter 1 0 31148$"},
        {"flash0 formatted",
         kFirmwareOnly,
         true,
         false,
         {1},
         EXIT_SUCCESS,
         "^start 1; indication; acknowledgement; cleanup with 1 0 31148; handoff to 0x100000\n$"},
        {"entry out of reach",
         kOutOfReach,
         false,
         false,
         {1},
         kReturned,
         "^indication; acknowledgement; start 3; counter 2 0 57968$"},
    };
    for (const Case& expected : cases) {
        const auto decide = [&expected] {
            const BoardWithRelease board(expected.manifest);
            test::writeFile(kCounterPath, "2 0 57968");
            volume_mount_status.formatted = expected.formatted ? 1 : 0;
            RecordingRecovery recovery(expected.answers);
            recovery.echo = true;
            recovery.acknowledged = expected.acknowledged;
            recovery.showCounter = true;
            tovra::KeyStores keyStores;
            tovra::bootOrFallBack(keyStores, recovery);
            std::fprintf(stderr, "counter %s", test::readFile(kCounterPath).value_or("none").c_str());
            std::_Exit(kReturned);
        };
        EXPECT_EXIT(decide(), testing::ExitedWithCode(expected.status), expected.calls) << expected.name;
    }
}

// A release whose bitstream never configures leaves the logic, and with it the HS bus of fallback mode, without a
// design: the start ends. Counted, the attempts run out and a later start reaches fallback mode with the first-stage
// loader's design; uncounted, the board would try the same release at every start.
TEST(BootDecision, ALoadThatLeavesTheLogicWithoutADesignIsCounted) {
    const BoardWithRelease board(kWithBitstream, sim::DeviceConfiguration::Fault::NeverDone);
    test::writeFile("/flash0/logic.bit", "logic");
    test::writeFile(kCounterPath, "2 0 57968");
    RecordingRecovery recovery({1});
    tovra::KeyStores keyStores;
    const std::string console = test::consoleOf([&] { tovra::bootOrFallBack(keyStores, recovery); });

    EXPECT_THAT(recovery.calls, ElementsAreArray({"indication", "acknowledgement", "start 3"}));
    EXPECT_FALSE(tovra::logicAnswers());
    EXPECT_EQ(test::readFile(kCounterPath), "1 0 31148") << console;
}

// A counter file that is there but cannot be read gives no attempt: nothing is loaded before fallback mode, whose
// time-out starts the release with the count left as it was. Here the file's handles are all taken until fallback mode.
TEST(BootDecision, AnUnreadableCounterLoadsNothingUntilFallbackModeHasTimedOut) {
    {
        const BoardWithRelease board(kFirmwareOnly);
        test::writeFile(kCounterPath, "2 0 57968");
        test::AllHandlesTaken unreadable(kCounterPath);
        RecordingRecovery recovery({1});
        tovra::KeyStores keyStores;
        const std::string console = test::consoleOf([&] { tovra::bootOrFallBack(keyStores, recovery); });
        unreadable.release();

        EXPECT_THAT(recovery.calls, ElementsAreArray({"indication", "acknowledgement", "start 3"}));
        EXPECT_THAT(console, testing::Not(testing::HasSubstr("Trying to boot from flash")));
        EXPECT_EQ(test::readFile(kCounterPath), "2 0 57968");
    }
    const auto decide = [] {
        const BoardWithRelease board(kFirmwareOnly);
        test::writeFile(kCounterPath, "2 0 57968");
        test::AllHandlesTaken unreadable(kCounterPath);
        RecordingRecovery recovery({0});
        recovery.echo = true;
        recovery.showCounter = true;
        recovery.whileInFallback = [&unreadable] { unreadable.release(); };
        tovra::KeyStores keyStores;
        tovra::bootOrFallBack(keyStores, recovery);
        std::_Exit(kReturned);
    };
    EXPECT_EXIT(decide(), testing::ExitedWithCode(EXIT_SUCCESS),
                "^indication; acknowledgement; start 3; cleanup with 2 0 57968; handoff to 0x100000\n$");
}

}  // namespace
