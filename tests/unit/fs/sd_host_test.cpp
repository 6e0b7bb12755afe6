// QEMU's SD host never reports a damaged block, so that is tested here.
#include "fs/drivers/sd_host.h"

#include <gtest/gtest.h>

#include "sim/native/native_machine.h"

namespace {

// Ends every command at once, with the given events.
struct InstantHost final : sim::Device {
    static constexpr std::uint32_t kCommand = 0x0C;
    static constexpr std::uint32_t kStatus = 0x30;

    std::uint32_t read(std::uint32_t offset) override { return offset == kStatus ? status : 0; }
    void write(std::uint32_t offset, std::uint32_t value) override {
        status = offset == kCommand ? events : offset == kStatus ? status & ~value : status;
    }
    void reset() override {}

    std::uint32_t events = 0;
    std::uint32_t status = 0;
};

TEST(SdHost, ATransferThatCompletesWithACrcErrorHasFailed) {
    constexpr std::uint32_t kBothComplete = 0x3;
    constexpr std::uint32_t kDataCrcError = 0x200000;
    sim::NativeMachine machine;
    InstantHost host;
    machine.map(0xE0100000, 0x1000, host);
    alignas(32) static std::uint8_t sector[fs::sd::kSectorSize];

    host.events = kBothComplete;
    EXPECT_EQ(fs::sd::host::execute({17}, 0, {.in = sector}).outcome, fs::sd::Outcome::Done);
    host.events = kBothComplete | kDataCrcError;
    EXPECT_EQ(fs::sd::host::execute({17}, 0, {.in = sector}).outcome, fs::sd::Outcome::Failed);
}

}  // namespace
