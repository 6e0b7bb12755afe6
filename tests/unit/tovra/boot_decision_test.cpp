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
#include "tovra/bitstream_loader.h"
#include "tovra/logic_state.h"

namespace {

using testing::ElementsAreArray;

constexpr const char* kCounterPath = "/flash0/startup.mon";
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
    [[nodiscard]] bool needsTheFirstStageDesign() const override { return true; }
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

// An unsigned release without a bitstream, which the hardware mode starts; the hash is that of
// `openssl dgst -sha256 -binary | base64`.
constexpr const char* kFirmwareOnly = R"({"version": "1.0", "components": [{"name": "firmware.bin", "type": "bin",
    "address": 1048576, "size": 8, "compression": "none", "phash": "SHA256-none",
    "ehash": "SHA256-w79H6h9KSmBUcDE8rLOkT0pGH2jG+uqwfnN2EMtayDU="}]})";
// The same with a bitstream ahead of it.
constexpr const char* kWithBitstream = R"({"version": "1.0", "components": [{"name": "logic.bit", "type": "bit",
    "size": 5, "compression": "none", "phash": "SHA256-none",
    "ehash": "SHA256-COThw04ojHGMVoihrVm03k5LkvlAdOSZ1pYN3rqcZy0="}, {"name": "firmware.bin", "type": "bin",
    "address": 1048576, "size": 8, "compression": "none", "phash": "SHA256-none",
    "ehash": "SHA256-w79H6h9KSmBUcDE8rLOkT0pGH2jG+uqwfnN2EMtayDU="}]})";
// The same, at an address beyond the memory that a firmware may take.
constexpr const char* kOutOfReach = R"({"version": "1.0", "components": [{"name": "firmware.bin", "type": "bin",
    "address": 8388608, "size": 8, "compression": "none", "phash": "SHA256-none",
    "ehash": "SHA256-w79H6h9KSmBUcDE8rLOkT0pGH2jG+uqwfnN2EMtayDU="}]})";
constexpr int kReturned = 3;

// A board in the hardware mode, which starts the unsigned releases above, with a release of that manifest on flash0.
struct BoardWithRelease {
    explicit BoardWithRelease(const char* manifest,
                              sim::DeviceConfiguration::Fault fault = sim::DeviceConfiguration::Fault::None)
        : logic(machine, {}, fault) {
        zelt::security_mode = zelt::security_mode_t::hardware;
        zelt::open_syskeystore();
        test::writeFile("/flash0/firmware.bin", "firmware");
        test::writeFile("/flash0/META/Ostrel.mf", manifest);
    }

    sim::NativeMachine machine;
    test::MountedVolumes volumes{machine};
    sim::DeviceConfiguration logic;
};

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

// The whole decision, over the states that a start can meet: what fallback mode needs, the counter, the release on
// flash, and whether a host comes. One start is one program, since a handoff ends it; it leaves its outcome and the
// counter in a file. The starts of a board are then chained from these outcomes: a firmware that hangs is reset by
// the watchdog, a host installs a good release the first time fallback mode serves, and nobody comes after that.
namespace table {

constexpr std::size_t kMostStarts = 8;

enum class Image { Main, Recovery };

// What a start finds on flash0.
struct Release {
    const char* name;
    const char* manifest;
    const char* firmware;
    bool withLogic;
    sim::DeviceConfiguration::Fault fault;
    // Whether the firmware, once started, comes up and sets its count again.
    bool comesUp;
};

constexpr const char* kLogicThenOutOfReach = R"({"version": "1.0", "components": [{"name": "logic.bit", "type": "bit",
    "size": 5, "compression": "none", "phash": "SHA256-none",
    "ehash": "SHA256-COThw04ojHGMVoihrVm03k5LkvlAdOSZ1pYN3rqcZy0="}, {"name": "firmware.bin", "type": "bin",
    "address": 8388608, "size": 8, "compression": "none", "phash": "SHA256-none",
    "ehash": "SHA256-w79H6h9KSmBUcDE8rLOkT0pGH2jG+uqwfnN2EMtayDU="}]})";

using Fault = sim::DeviceConfiguration::Fault;
const Release kGood{"good", kFirmwareOnly, "firmware", false, Fault::None, true};
const Release kGoodWithLogic{"good, with logic", kWithBitstream, "firmware", true, Fault::None, true};
// What a host installs: with a bitstream, so that the attempt after fallback mode's time-out takes the logic.
const Release& kInstalled = kGoodWithLogic;
const std::vector<Release> kReleases{
    kGood,
    kGoodWithLogic,
    {"refused", kFirmwareOnly, "forgery!", false, Fault::None, false},
    {"refused after its logic", kLogicThenOutOfReach, "firmware", true, Fault::None, false},
    {"hangs", kFirmwareOnly, "firmware", false, Fault::None, false},
    {"hangs, with logic", kWithBitstream, "firmware", true, Fault::None, false},
    {"logic never configures", kWithBitstream, "firmware", true, Fault::NeverDone, false},
    {"logic emptied", kWithBitstream, "firmware", true, Fault::DmaError, false},
};

// The counter's states. "full" and "folder" cannot be written; "unreadable" cannot be opened. A counter that one start
// leaves as it found it stays in its state.
const std::vector<std::string> kCounters{"absent", "5",       "4",          "3",    "2",     "1",
                                         "0",      "corrupt", "unreadable", "full", "folder"};
constexpr const char* kCounterTexts[] = {"0 0 3864", "1 0 31148", "2 0 57968", "3 0 38084", "4 0 50665", "5 0 45917"};

// An old release, kept when the new one was put beside it, that fills flash0: no more files, not even a directory
// entry. An update removes it.
std::string oldImage(int number) {
    return "/flash0/old" + std::to_string(number) + ".bin";
}

void fillFlash0() {
    for (int number = 0;; ++number) {
        cal::fs::CalFile file(cal::fs::CalPath(oldImage(number)), cal::fs::OpenMode::Write);
        if (!file) {
            return;
        }
        const std::string chunk(std::size_t{1} << 16, 'x');
        while (fwrite_FS(chunk.data(), 1, chunk.size(), file.get()) == chunk.size()) {
        }
        static_cast<void>(file.close());
    }
}

// The counter as a start leaves it, in the terms of `kCounters`.
std::string counterState(const std::string& before) {
    if (filestat_FS status; stat_FS(kCounterPath, &status) == 0 && status.isDirectory()) {
        return "folder";
    }
    const std::optional<std::string> text = test::readFile(kCounterPath);
    if (!text) {
        const bool stillFull = before == "full" && test::readFile(oldImage(0));
        return stillFull || before == "unreadable" ? before : "absent";
    }
    for (std::size_t count = 0; count < std::size(kCounterTexts); ++count) {
        if (*text == kCounterTexts[count]) {
            return before == "unreadable" ? before : std::to_string(count);
        }
    }
    return "corrupt";
}

// How one start ended, the counter that it left, and the counter as fallback mode found it (empty without one).
struct Outcome {
    std::string end;
    std::string counter;
    std::string counterInFallback;
};

// A fallback mode that keeps to what each image's needs: the main image's serves only through the first-stage
// loader's design, and otherwise ends at once for a restart. A host that comes installs the good release, and ends
// fallback mode with no boot to follow, as an update does; without one, fallback mode times out.
class TableRecovery final : public tovra::IRecovery {
public:
    TableRecovery(Image image, bool hostComes, std::string counter, std::string report)
        : mImage(image), mHostComes(hostComes), mCounterBefore(std::move(counter)), mReport(std::move(report)) {}

    int start(tovra::FallbackReason /*reason*/, volume_mount_status_s& /*flash0Status*/) override {
        mCounterInFallback = counterState(mCounterBefore);
        if (mImage == Image::Main && !tovra::logicHoldsFirstStageDesign()) {
            mEnd = "restart";
            return 1;
        }
        if (unreadable) {
            unreadable->release();
        }
        if (!mHostComes) {
            mEnd = "timed out";
            return 0;
        }
        if (filestat_FS status; stat_FS(kCounterPath, &status) == 0 && !status.isDirectory()) {
            unlink_FS(kCounterPath);
        }
        for (int number = 0; unlink_FS(oldImage(number).c_str()) == 0; ++number) {
        }
        unlink_FS("/flash0/firmware.bin");
        unlink_FS("/flash0/logic.bit");
        test::writeFile("/flash0/firmware.bin", kInstalled.firmware);
        test::writeFile("/flash0/logic.bit", "logic");
        test::writeFile("/flash0/META/Ostrel.mf", kInstalled.manifest);
        mEnd = "installed";
        return 1;
    }
    [[nodiscard]] bool needsTheFirstStageDesign() const override { return mImage == Image::Main; }
    bool startSendingBootUpIndication() override { return true; }
    bool bootAckReceived() override { return false; }
    void cleanup() override { report(mEnd.empty() ? "handoff" : mEnd + ", handoff"); }

    // Leaves the outcome for the test, which reads it after this program has ended.
    void report(const std::string& end) {
        std::FILE* file = std::fopen(mReport.c_str(), "w");
        std::fprintf(file, "%s\n%s\n%s\n", end.c_str(), counterState(mCounterBefore).c_str(),
                     mCounterInFallback.c_str());
        std::fclose(file);
    }

    [[nodiscard]] const std::string& end() const { return mEnd; }

    std::optional<test::AllHandlesTaken> unreadable;

private:
    Image mImage;
    bool mHostComes;
    std::string mCounterBefore;
    std::string mReport;
    std::string mEnd;
    std::string mCounterInFallback;
};

void startOnce(Image image, const Release& release, const std::string& counter, bool hostComes,
               const std::string& reportTo) {
    const BoardWithRelease board(release.manifest, release.fault);
    test::writeFile("/flash0/firmware.bin", release.firmware);
    if (release.withLogic) {
        test::writeFile("/flash0/logic.bit", "logic");
    }
    TableRecovery recovery(image, hostComes, counter, reportTo);
    if (counter == "corrupt") {
        test::writeFile(kCounterPath, "3 0 12345");
    } else if (counter == "unreadable") {
        test::writeFile(kCounterPath, kCounterTexts[2]);
        recovery.unreadable.emplace(kCounterPath);
    } else if (counter == "full") {
        fillFlash0();
    } else if (counter == "folder") {
        mkdir_FS(kCounterPath, 0777);
    } else if (counter != "absent") {
        test::writeFile(kCounterPath, kCounterTexts[std::stoul(counter)]);
    }
    tovra::KeyStores keyStores;
    test::consoleOf([&] { tovra::bootOrFallBack(keyStores, recovery); });
    recovery.report(recovery.end().empty() ? "ended" : recovery.end() + ", ended");
    std::_Exit(kReturned);
}

struct Start {
    const Release* release;
    std::string counter;
    bool hostComes;

    bool operator<(const Start& other) const {
        return std::tie(release, counter, hostComes) < std::tie(other.release, other.counter, other.hostComes);
    }
};

struct Cell {
    Image image;
    const Release* release;
};

std::string nameOf(const testing::TestParamInfo<Cell>& cell) {
    std::string name = std::string(cell.param.image == Image::Main ? "main " : "recovery ") + cell.param.release->name;
    std::replace_if(
        name.begin(), name.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) == 0; }, '_');
    return name;
}

std::vector<Cell> everyCell() {
    std::vector<Cell> cells;
    for (const Image image : {Image::Main, Image::Recovery}) {
        for (const Release& release : kReleases) {
            cells.push_back({image, &release});
        }
    }
    return cells;
}

}  // namespace table

class BootDecisionTable : public testing::TestWithParam<table::Cell> {
protected:
    // The outcome of one start, from a program of its own the first time it is asked for. The program that the death
    // test starts runs this test up to that start, and finds the outcomes of the starts before it where they were left.
    const table::Outcome& outcomeOf(const table::Start& start) {
        if (const auto known = mOutcomes.find(start); known != mOutcomes.end()) {
            return known->second;
        }
        const std::string report = testing::TempDir() + "boot_decision_" + table::nameOf({GetParam(), 0}) + "_" +
                                   std::to_string(mReports.size());
        mReports.push_back(report);
        const auto endsByItself = [](int status) {
            return WIFEXITED(status) && (WEXITSTATUS(status) == EXIT_SUCCESS || WEXITSTATUS(status) == kReturned);
        };
        EXPECT_EXIT(table::startOnce(GetParam().image, *start.release, start.counter, start.hostComes, report),
                    endsByItself, "");
        std::ifstream file(report);
        table::Outcome outcome;
        std::getline(file, outcome.end);
        std::getline(file, outcome.counter);
        std::getline(file, outcome.counterInFallback);
        return mOutcomes[start] = outcome;
    }

    void TearDown() override {
        for (const std::string& report : mReports) {
            std::remove(report.c_str());
        }
    }

private:
    std::map<table::Start, table::Outcome> mOutcomes;
    std::vector<std::string> mReports;
};

// From each state of the counter, the starts of a board with this release: each ends in a handoff, in a restart, or in
// fallback mode, which a host uses at once. A firmware that hangs is reset by the watchdog. Every chain ends within
// its starts in a firmware that comes up, and the recovery image, whose fallback mode needs no logic, counts only the
// attempts that it starts.
TEST_P(BootDecisionTable, EveryStateEndsWithinItsStartsInTheFirmwareOrInAFallbackModeWhereAHostInstallsOne) {
    using namespace table;
    const Cell& cell = GetParam();
    // Printed once the whole table is known: a death test's program runs the loop up to its start.
    std::string table;
    for (const std::string& counter : kCounters) {
        Start start{cell.release, counter, true};
        std::string history;
        bool booted = false;
        std::size_t starts = 0;
        while (!booted && starts < kMostStarts) {
            const Outcome outcome = outcomeOf(start);
            ++starts;
            history += (history.empty() ? "" : "; ") + outcome.end + " (" + outcome.counter + ")";
            const bool handedOff = outcome.end.ends_with("handoff");
            booted = handedOff && start.release->comesUp;
            // The boot loader writes only the count less one: from 0 it would wrap round to a text of its own.
            EXPECT_TRUE(outcome.counter != "corrupt" || start.counter == "corrupt") << counter << ": " << history;
            if (cell.image == Image::Recovery && !outcome.counterInFallback.empty()) {
                EXPECT_EQ(outcome.counterInFallback, start.counter) << counter << ": " << history;
            }
            if (outcome.end.starts_with("installed")) {
                start.release = &kInstalled;
                start.hostComes = false;
            }
            start.counter = outcome.counter;
        }
        EXPECT_TRUE(booted) << counter << ": " << history;
        table += cc::format("%-9s %-24s %-11s %zu starts: %s\n", cell.image == Image::Main ? "main" : "recovery",
                            cell.release->name, counter.c_str(), starts, history.c_str());
    }
    std::fputs(table.c_str(), stdout);
}

INSTANTIATE_TEST_SUITE_P(EveryCell, BootDecisionTable, testing::ValuesIn(table::everyCell()), table::nameOf);

}  // namespace
