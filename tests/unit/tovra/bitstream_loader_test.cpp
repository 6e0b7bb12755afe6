#include "tovra/bitstream_loader.h"

#include <gmock/gmock.h>

#include "sim/devices/device_configuration.h"
#include "sim/native/native_machine.h"
#include "tests/unit/support/console.h"

namespace {

using namespace std::chrono_literals;
using Fault = sim::DeviceConfiguration::Fault;
using testing::HasSubstr;

constexpr std::uint32_t kLevelShifters = 0x900;

TEST(BitstreamLoader, ConfiguresTheLogicWithEveryWordEachTime) {
    sim::NativeMachine machine;
    const sim::DeviceConfiguration logic(machine, {.aesKey = true});
    // A million letters "a", whose hash is a published vector.
    std::vector<std::uint32_t> words(250'000, 0x61616161);
    for (int load = 1; load <= 2; ++load) {
        const std::string console = test::consoleOf([&] { EXPECT_TRUE(PcapLoadBitstream(words.data(), 250'000)); });
        EXPECT_THAT(console, HasSubstr("FPGA loaded, rc = 0\r\nwrite count " + std::to_string(load * 250'000)));
        EXPECT_TRUE(logic.isConfigured());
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
        EXPECT_THAT(console, HasSubstr(std::string(text) + "FPGA loaded, rc = -1\r\n"));
        EXPECT_NE(machine.systemControl(kLevelShifters), 0xFU);
        EXPECT_LT(machine.now() - start, 200ms);
    }
}

// In this order: the loader remembers what it did to the logic across attempts, and the machines stand for one board.
TEST(BitstreamLoader, ClearsADesignOfItsOwnUntilThatSucceedsButNeverTheFirstStageLoaders) {
    struct Case {
        Fault fault;
        bool loadFirst;
        bool cleared;
        bool configuredAfterwards;
    };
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
        EXPECT_EQ(console.find("Clearing the logic") == std::string::npos, configuredAfterwards);
    }
}

}  // namespace
