/*
 * Exercises the logging system from loggers through to the reader: level filtering, cuts to fixed
 * lengths, reuse of slots, the limited logger table, wake-ups of the consumer and lines lost under
 * load. It replaces the global operator new and delete to count the heap bytes in use, which lets
 * one test prove that loggers leave nothing behind. The second half drives DropReport, which thins
 * out floods of drop messages, with a clock that the tests set by hand.
 */
#include <gmock/gmock.h>
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <list>
#include <new>

#include "cc/syslog/drop_report.h"
#include "cc/syslog/platform_log.h"
#include "tests/support/test_log.h"
#include "tests/support/thread.h"

namespace {

// The bytes that operator new has given out and that are not yet back.
std::atomic<std::ptrdiff_t> heapInUse{0};

}  // namespace

void* operator new(std::size_t size) {
    // malloc may return null for a size of zero, which would be mistaken for a lack of memory,
    // while operator new must return a valid pointer. Hence at least one byte.
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    // Counts the usable size and not the requested one, because operator delete can ask malloc for
    // the same figure again. Both sides then cancel out exactly.
    heapInUse += static_cast<std::ptrdiff_t>(malloc_usable_size(block));
    return block;
}

void operator delete(void* block) noexcept {
    if (block != nullptr) {
        heapInUse -= static_cast<std::ptrdiff_t>(malloc_usable_size(block));
        std::free(block);
    }
}

void operator delete(void* block, std::size_t /*size*/) noexcept {
    operator delete(block);
}

namespace {

using testing::ElementsAre;

class Syslog : public testing::Test {
protected:
    // Declared first, since the members below are all obtained from it and are destroyed before
    // it.
    test::Log log;
    cc::syslog::ISyslog& syslog = log.syslog();
    std::shared_ptr<cc::syslog::ISyslogReader> reader = syslog.getReader();
    std::shared_ptr<cc::syslog::ILogger> logger = syslog.getLogger("one");
};

TEST_F(Syslog, PassesTheLinesAtOrAboveTheLoggersLevel) {
    logger->makeLine1() << "dropped";
    logger->makeLine2() << "kept " << 2;
    // The logger obtained without a name has a stricter level than "one", which already passes
    // level 2.
    syslog.getLogger()->makeLine4() << "dropped";
    EXPECT_TRUE(syslog.setLevelToLogger("one", 0, true));
    // Setting a level on a name that has no logger reports false.
    EXPECT_FALSE(syslog.setLevelToLogger("other", 0, true));
    syslog.getLogger("one")->makeLine0() << "kept " << 0;
    EXPECT_THAT(log.takeLines(), ElementsAre("kept 2", "kept 0"));
}

TEST_F(Syslog, CutsNameAndText) {
    // The name is cut from 70 to 60 characters. The text has room for 132, so the 130 letters
    // leave two places: 12345 is cut to 12, and the x is lost.
    syslog.getLogger(std::string(70, 'n'))->makeLine8() << std::string(130, 't') << 12345 << 'x';
    const cc::syslog::LogLine line = reader->getLine();
    EXPECT_EQ(line.name, std::string(60, 'n'));
    EXPECT_EQ(line.text, std::string(130, 't') + "12");
    EXPECT_EQ(line.level, 8);
}

TEST_F(Syslog, ARecycledSlotKeepsNothingOfItsLastLine) {
    for (int line = 0; line < 200; ++line) {
        // Cut, and made bad by the null text.
        logger->makeLine2() << std::string(200, 'o') << static_cast<const char*>(nullptr);
        // Taking each line off at once keeps the queue from filling, so slots come round again. If
        // the bad state of the cut line stayed in its slot, the 255 below would be swallowed.
        reader->getLineRaw([](const auto&) {});
    }
    logger->makeLine2() << 255;
    EXPECT_THAT(log.takeLines(), ElementsAre("255"));
}

TEST_F(Syslog, AFullTableGivesAWorkingLoggerAndIsReclaimed) {
    std::vector<std::shared_ptr<cc::syslog::ILogger>> held;
    // These 498 loggers, together with the fixture's "one", leave no entry for "late". It still
    // gets a logger that works, but a line announces that it cannot be found by name.
    while (held.size() < 498) {
        held.push_back(syslog.getLogger(std::to_string(held.size())));
    }
    syslog.getLogger("late")->makeLine1() << "works";
    EXPECT_THAT(
        log.takeLines(),
        ElementsAre("MAX LIMIT for no of loggers REACHED!!! 'late' (out of mem). Will not be accessible!", "works"));

    // Releasing one logger frees its entry, so "later" is registered and the lookup by name finds
    // the same object.
    held.pop_back();
    const auto later = syslog.getLogger("later");
    EXPECT_EQ(syslog.getLoggerOrNull("later"), later);
}

// Each stream has loggers of its own, so a peer that makes the node open many streams at once makes many loggers.
TEST_F(Syslog, KeepsNoMemoryOfLoggersThatAreGone) {
    const std::ptrdiff_t before = heapInUse;
    {
        // The inner scope ends before the second reading, so the loggers and the vector's own
        // storage are both given back by then.
        std::vector<std::shared_ptr<cc::syslog::ILogger>> held;
        while (held.size() < 100) {
            held.push_back(syslog.getLogger("stream " + std::to_string(held.size())));
        }
    }
    EXPECT_EQ(heapInUse - before, 0);
}

TEST_F(Syslog, WakesItsConsumerOnceUntilAcknowledged) {
    int wakeUps = 0;
    cc::ITemporalNotifier& notifier = reader->getNotifier();
    notifier.setListener([&wakeUps] { ++wakeUps; });
    logger->makeLine2() << "before the first acknowledgement";
    EXPECT_EQ(wakeUps, 0);
    notifier.acknowledge();
    // The first line is still unread here. The count is checked only after both calls, so the test
    // leaves open whether the acknowledgement or this line causes the wake-up, but there must be
    // just one.
    logger->makeLine2() << "second";
    EXPECT_EQ(wakeUps, 1);
    log.takeLines();
    notifier.acknowledge();
    logger->makeLine2() << "third";
    EXPECT_EQ(wakeUps, 2);
    notifier.disable();
    // "third" is still waiting, yet a disabled notifier must not report it.
    notifier.acknowledge();
    EXPECT_EQ(wakeUps, 2);
}

TEST_F(Syslog, EveryLineOfManyWritersIsReadOrCountedAsLost) {
    // A list builds each thread in place and never moves it.
    std::list<test::Thread> writers;
    for (int writer = 0; writer < 4; ++writer) {
        writers.emplace_back([this] {
            for (int line = 0; line < 500; ++line) {
                syslog.getLogger(std::to_string(line % 3))->makeLine2() << line;
            }
        });
    }
    // This first take runs while the writers may still be logging. Clearing the list has to wait
    // for them to finish, or the second take would miss lines. Of the 4 times 500 lines, each must
    // then be either read or counted as lost.
    std::size_t read = log.takeLines().size();
    writers.clear();
    read += log.takeLines().size();
    EXPECT_EQ(read + reader->takeLostLineCount(), 2000U);
    // Taking the lost count also resets it to zero.
    EXPECT_EQ(reader->takeLostLineCount(), 0);
}

TEST_F(Syslog, PlainFunctionsLogOnlyOnceThePlatformLoggerIsInstalled) {
    CalSyslogLine("before");
    cal::setPlatformLogger(logger.get());
    CalSyslogLine("after %d", 1);
    cal::printError("error");
    // The platform logger was installed as a raw pointer, so it is taken out again before the
    // fixture destroys the logger.
    cal::setPlatformLogger(nullptr);
    EXPECT_THAT(log.takeLines(), ElementsAre("after 1", "error"));
}

}  // namespace

namespace {

std::chrono::microseconds dropClock{0};

// DropReport is given this function as its clock, so a test moves time by assigning dropClock and
// never has to sleep.
std::chrono::microseconds readDropClock() {
    return dropClock;
}

// Drops at these times, in milliseconds, and the lines that they give, with the line of the report's end after them.
struct DropsCase {
    const char* name;
    std::vector<int> times;
    std::vector<std::string> lines;
};

class DropReport : public Syslog, public testing::WithParamInterface<DropsCase> {};

// The period is one second. In the flood case the drop at 0 is logged, those at 1, 2 and 999 are
// held back, and the one at 1000 is logged with a count of 3. The drop at 1001 is held back again
// and told only at the end.
INSTANTIATE_TEST_SUITE_P(
    Cc, DropReport,
    testing::Values(DropsCase{"One", {5}, {"drop at 5"}},
                    DropsCase{
                        "ApartByMoreThanThePeriod", {0, 1000, 2500}, {"drop at 0", "drop at 1000", "drop at 2500"}},
                    DropsCase{"AFloodIsCountedOnTheNextLine",
                              {0, 1, 2, 999, 1000, 1001},
                              {"drop at 0", "drop at 1000 (and 3 more since the last such line)",
                               "drops (1 more since the last such line, and the count ends here)"}},
                    DropsCase{"AFloodThatEndsIsCountedOnTheLineOfTheNextDrop",
                              {0, 10, 20, 60000},
                              {"drop at 0", "drop at 60000 (and 2 more since the last such line)"}},
                    DropsCase{"AFloodWithinThePeriodIsCountedAtTheEnd",
                              {0, 1, 2},
                              {"drop at 0", "drops (2 more since the last such line, and the count ends here)"}},
                    DropsCase{"NoDrops", {}, {}}),
    [](const auto& each) { return std::string(each.param.name); });

TEST_P(DropReport, LogsOneLineAPeriodAtMostWithTheCountOfTheDropsThatItStandsForAndAtItsEndThoseUntold) {
    cc::syslog::DropReport drops(readDropClock);
    for (const int time : GetParam().times) {
        dropClock = std::chrono::milliseconds(time);
        if (auto line = drops.note(*logger, cc::syslog::kLevelWarning)) {
            line << "drop at " << time;
        }
    }
    // Gives a line only if drops are still untold: the case "One" ends without it.
    drops.end(*logger, cc::syslog::kLevelWarning) << "drops";
    EXPECT_EQ(log.takeLines(), GetParam().lines);
    EXPECT_EQ(drops.total(), GetParam().times.size());

    // The same words for lines that go elsewhere.
    cc::syslog::DropReport printed(readDropClock);
    std::vector<std::string> lines;
    for (const int time : GetParam().times) {
        dropClock = std::chrono::milliseconds(time);
        // An empty optional means that no line is due, while a value of 0 means a line with no
        // earlier drops to tell, for which unloggedText adds nothing.
        if (const std::optional<std::uint32_t> unlogged = printed.due()) {
            lines.push_back("drop at " + std::to_string(time) + cc::syslog::DropReport::unloggedText(*unlogged));
        }
    }
    if (const std::optional<std::uint32_t> unlogged = printed.ending()) {
        lines.push_back("drops" + cc::syslog::DropReport::closingText(*unlogged));
    }
    EXPECT_EQ(lines, GetParam().lines);
}

// A line of a peer's drops may hold much of the peer's frame: its count is what the room must not cut.
TEST_F(Syslog, TheCountOfDropsEndsALineThatFillsItsRoom) {
    cc::syslog::DropReport drops(readDropClock);
    const std::string ending = " (and 1 more since the last such line)";
    for (const int time : {0, 1, 1000}) {
        dropClock = std::chrono::milliseconds(time);
        // The drop at 1 is held back, and what is streamed into its result goes nowhere. The drop
        // at 1000 then has one to tell.
        drops.note(*logger, cc::syslog::kLevelWarning) << "drop at " << time << std::string(200, 'x');
    }
    const std::vector<std::string> lines = log.takeLines();
    ASSERT_EQ(lines.size(), 2U);
    // "drop at 0" takes 9 characters of the room. The second line gives up 12 for its start, 3 for
    // the dots and the length of the ending.
    EXPECT_EQ(lines[0], "drop at 0" + std::string(cc::syslog::kMaxTextLength - 9, 'x'));
    EXPECT_EQ(lines[1],
              "drop at 1000" + std::string(cc::syslog::kMaxTextLength - 12 - 3 - ending.size(), 'x') + "..." + ending);
}

TEST_F(Syslog, DropsUnderTheLoggersLevelAreCountedButNotLogged) {
    cc::syslog::DropReport drops(readDropClock);
    dropClock = {};
    // Level 1 lies under the 2 that this logger passes, but the drop counts towards the total all
    // the same.
    drops.note(*logger, 1) << "filtered";
    EXPECT_TRUE(log.takeLines().empty());
    EXPECT_EQ(drops.total(), 1U);
}

}  // namespace
