/*
 * Loads bitstreams into a simulated configuration port and compares the return values, the console
 * text and the state of the logic afterwards. Each case has a machine of its own, but what the
 * loader remembers about its earlier loads lasts as long as the program, so the order of the tests
 * and of their cases counts. The callback given to beforeLogicReset outlives a test as well, and
 * is taken away before the variables that it captures go out of scope.
 */
#include "tovra/bitstream_loader.h"
#include "tovra/logic_state.h"

#include <gmock/gmock.h>

#include "sim/devices/design_id.h"
#include "sim/devices/device_configuration.h"
#include "sim/native/native_machine.h"
#include "soc/register.h"
#include "tests/unit/support/console.h"

namespace {

using namespace std::chrono_literals;
using Fault = sim::DeviceConfiguration::Fault;
using testing::HasSubstr;

// An offset into the system control registers. The tests expect 0xF there after a good load and
// some other value after a failed one.
constexpr std::uint32_t kLevelShifters = 0x900;
constexpr std::uint32_t kDesignId = 0x43C10000;

// First in this program, which has not touched the logic before: the first-stage loader's design is still there.
TEST(BitstreamLoader, ALoadThatMayNotResetTheLogicLeavesItsDesignAndWhateverPollsIt) {
    sim::NativeMachine machine;
    const sim::DeviceConfiguration logic(machine, {});
    bool stopped = false;
    tovra::beforeLogicReset([&stopped] { stopped = true; });
    std::uint32_t word = 0;
    const std::string console = test::consoleOf([&] {
        // Lives inside the action, so that it covers both calls below. The load fails because of
        // it, while the clearing succeeds, having no design of the loader's own to remove.
        const tovra::LogicResetCondition refused([] { return false; });
        EXPECT_FALSE(PcapLoadBitstream(&word, 1));
        EXPECT_TRUE(tovra::clearLogicOfEarlierAttempt());
    });
    tovra::beforeLogicReset(nullptr);
    EXPECT_THAT(console, HasSubstr("The logic is kept as it is\r\nFPGA loaded, rc = -1\r\n"));
    EXPECT_FALSE(stopped);
    EXPECT_TRUE(logic.isConfigured());
    // No hash means that no bitstream went in, so the design that is still configured is the one
    // from before.
    EXPECT_TRUE(logic.bitstreamHash().empty());
    EXPECT_TRUE(tovra::logicAnswers());
    EXPECT_TRUE(tovra::logicHoldsFirstStageDesign());
}

TEST(BitstreamLoader, ConfiguresTheLogicWithEveryWordEachTime) {
    sim::NativeMachine machine;
    const sim::DeviceConfiguration logic(machine, {.aesKey = true});
    // A million letters "a", whose hash is a published vector.
    std::vector<std::uint32_t> words(250'000, 0x61616161);
    for (int load = 1; load <= 2; ++load) {
        const std::string console = test::consoleOf([&] { EXPECT_TRUE(PcapLoadBitstream(words.data(), 250'000)); });
        // The count runs on from load to load, 250000 after the first and 500000 after the second,
        // while the hash below is that of one load alone.
        EXPECT_THAT(console, HasSubstr("FPGA loaded, rc = 0\r\nwrite count " + std::to_string(load * 250'000)));
        EXPECT_TRUE(logic.isConfigured());
        // 250000 words of four bytes make the million letters, and as all four bytes of a word are
        // equal, the byte order does not affect the hash.
        EXPECT_EQ(logic.bitstreamHash(), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
        EXPECT_EQ(machine.systemControl(kLevelShifters), 0xFU);
    }
}

TEST(BitstreamLoader, EveryFaultEndsSoonWithFalseAndTheLogicsOutputsCutOff) {
    for (const auto& [fault, text] : {
             std::pair{Fault::QueueFull, "PCAP_DEVICE_BUSY\r\nPCAP_CLEAR_STATUS_FAIL\r\n"},
             std::pair{Fault::InitStuckHigh, "Fabric Init failed\r\nFabricInit() failed\r\n"},
             std::pair{Fault::InitStuckLow, "Fabric Init failed\r\nFabricInit() failed\r\n"},
             std::pair{Fault::DmaError, "FATAL errors in PCAP 100000\r\nPCAP_DMA_DONE_FAIL\r\n"},
             std::pair{Fault::NeverDone, "PCAP transfer timed out\r\nPCAP_FPGA_DONE_FAIL\r\n"},
         }) {
        sim::NativeMachine machine;
        const sim::DeviceConfiguration logic(machine, {}, fault);
        const sim::Time start = machine.now();
        std::uint32_t word = 0;
        const std::string console = test::consoleOf([&] { EXPECT_FALSE(PcapLoadBitstream(&word, 1)); });
        // The text pairs the message of the step that failed with that of its caller, directly
        // followed by the final result.
        EXPECT_THAT(console, HasSubstr(std::string(text) + "FPGA loaded, rc = -1\r\n"));
        EXPECT_NE(machine.systemControl(kLevelShifters), 0xFU);
        // Holds for NeverDone too, where the loader has to give up waiting by itself.
        EXPECT_LT(machine.now() - start, 200ms);
    }
}

// In this order: the loader remembers what it did to the logic across attempts, and the machines stand for one board.
TEST(BitstreamLoader, ClearsADesignOfItsOwnUntilThatSucceedsButNeverTheFirstStageLoaders) {
    struct Case {
        Fault fault;
        bool loadFirst;
        // What clearLogicOfEarlierAttempt returns, which is true also when there was nothing to
        // clear.
        bool cleared;
        bool configuredAfterwards;
    };
    // The first case loads and clears its own design. The second finds nothing to clear, so the
    // new machine keeps its design. In the third, both the load and the clearing fail, which the
    // loader remembers: the fourth clears without a load before it, and the fifth again has
    // nothing to do.
    for (const auto& [fault, loadFirst, cleared, configuredAfterwards] : {
             Case{Fault::None, true, true, false},
             Case{Fault::None, false, true, true},
             Case{Fault::InitStuckLow, true, false, false},
             Case{Fault::None, false, true, false},
             Case{Fault::None, false, true, true},
         }) {
        sim::NativeMachine machine;
        const sim::DeviceConfiguration logic(machine, {}, fault);
        std::uint32_t word = 0;
        const std::string console = test::consoleOf([&] {
            if (loadFirst) {
                EXPECT_EQ(PcapLoadBitstream(&word, 1), fault == Fault::None);
            }
            EXPECT_EQ(tovra::clearLogicOfEarlierAttempt(), cleared);
        });
        EXPECT_EQ(logic.isConfigured(), configuredAfterwards);
        // The message must appear exactly when the logic ends up without a design.
        EXPECT_EQ(console.find("Clearing the logic") == std::string::npos, configuredAfterwards);
    }
}

// A block of the logic does not answer from the reset of the logic until DONE, on the board as on its model; whatever
// polls one is told before the reset, while the block still answers.
TEST(BitstreamLoader, TheLogicAnswersOnlyWithADesignAndItsUsersLetGoBeforeItsReset) {
    for (const auto& [fault, answers] :
         {std::pair{Fault::None, true}, {Fault::DmaError, false}, {Fault::NeverDone, false}}) {
        SCOPED_TRACE(static_cast<int>(fault));
        sim::NativeMachine machine;
        std::vector<std::string> reports;
        machine.onReport = [&reports](const std::string& problem) { reports.push_back(problem); };
        const sim::DeviceConfiguration logic(machine, {}, fault);
        const sim::DesignId design(machine, {0x5402, 1, 0, 0, 0});
        std::vector<std::uint32_t> seenBeforeReset;
        // Reads the block from within the callback. The comparison with a single 0x5402 below
        // shows both that the block still answered and that the callback ran once.
        tovra::beforeLogicReset([&seenBeforeReset] { seenBeforeReset.push_back(soc::Register(kDesignId).read()); });

        std::uint32_t word = 0;
        test::consoleOf([&] { EXPECT_EQ(PcapLoadBitstream(&word, 1), answers); });
        tovra::beforeLogicReset(nullptr);
        EXPECT_EQ(seenBeforeReset, std::vector<std::uint32_t>{0x5402});
        EXPECT_EQ(tovra::logicAnswers(), answers);
        // The front is read only when the expectation fails, so an empty list is never asked for
        // it.
        EXPECT_TRUE(reports.empty()) << reports.front();

        // The value does not matter, only whether the read adds a report: none after a good load,
        // one after a failed load.
        static_cast<void>(soc::Register(kDesignId).read());
        EXPECT_EQ(reports.empty(), answers);
        if (!answers) {
            EXPECT_THAT(reports, testing::ElementsAre(HasSubstr("does not answer at 0x43c10000")));
        }
        // For the tests that follow in this program.
        test::consoleOf([] { EXPECT_TRUE(tovra::clearLogicOfEarlierAttempt()); });
    }
}

}  // namespace
