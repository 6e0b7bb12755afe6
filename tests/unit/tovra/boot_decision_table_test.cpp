// The boot decision over the answers that one image links, as a table of every state that a start can meet. It is
// built once for each image.
#include <gmock/gmock.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <map>
#include <tuple>

#include "cc/text.h"
#include "fs/wrappers/cal_fs.h"
#include "tests/unit/tovra/board_with_release.h"
#include "tovra/boot_decision.h"
#include "tovra/logic_state.h"

namespace {

using test::BoardWithRelease;
using test::kCounterPath;
using test::kFirmwareOnly;
using test::kReturned;
using test::kWithBitstream;

// The whole decision, over the states that a start can meet: what fallback mode needs, the counter, the release on
// flash, and whether a host comes. One start is one program, since a handoff ends it; it leaves its outcome and the
// counter in a file. The starts of a board are then chained from these outcomes: a firmware that hangs is reset by
// the watchdog, a host installs a good release the first time fallback mode serves, and nobody comes after that.

namespace table {

constexpr std::size_t kMostStarts = 8;

enum class Image { Main, Recovery };

// The image whose answers this program links: each image's own says whether its fallback mode needs the first-stage
// loader's design, and the table's expectations follow from which image it is, not from that answer.
constexpr Image kImage = Image::TOVRA_IMAGE_UNDER_TEST;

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
    for (const Release& release : kReleases) {
        cells.push_back({kImage, &release});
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
