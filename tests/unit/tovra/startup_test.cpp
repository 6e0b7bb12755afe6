// The whole start-up on the models of a board with blank chips and an erased EEPROM, with a fallback mode that notes
// its calls. It ends with the chip-reset output, which the GPIO model sees.
#include "tovra/startup.h"

#include <gmock/gmock.h>

#include <functional>
#include <optional>

#include "sim/devices/design_id.h"
#include "sim/devices/device_configuration.h"
#include "sim/devices/system_watchdog.h"
#include "sim/devices/tag_block.h"
#include "tests/unit/support/flash_board.h"
#include "tests/unit/support/i2c_board.h"
#include "tovra/recovery_interface.h"

namespace tovra {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

constexpr unsigned kResetPin = 15;
// The pin's control register in the system-level control registers, and its value for a GPIO at LVCMOS 3.3 V.
constexpr std::uint32_t kResetPinControl = 0x73C;
constexpr std::uint32_t kGpioAtLvcmos33 = 0x600;

// What the test's fallback mode does when it starts, and the calls that it saw.
std::function<int(FallbackReason)> gFallback;
std::vector<std::string> gCalls;

class RecordingRecovery final : public IRecovery {
public:
    int start(FallbackReason reason, volume_mount_status_s& /*flash0Status*/) override {
        gCalls.push_back("start " + std::to_string(static_cast<int>(reason)));
        return gFallback(reason);
    }
    bool startSendingBootUpIndication() override { return true; }
    bool bootAckReceived() override { return false; }
    void cleanup() override { gCalls.push_back("cleanup"); }
};

// The watchdog driver lives for the program, as on the board, so the board must outlive it.
struct Board {
    test::I2cBoard i2c;
    sim::NativeMachine& machine = i2c.machine;
    test::FlashBoard flash{machine};
    sim::DesignId designId{machine, {0x5402, 1, 2, 3, 4}};
    sim::DeviceConfiguration logic{machine, {}};
    std::optional<sim::Time> watchdogReset;
    sim::SystemWatchdog watchdog{machine, [this] { watchdogReset = machine.now(); }};
    sim::TagBlock tag{machine, 0x0102030405060708};
};

Board& board() {
    static Board* const everlasting = new Board;
    return *everlasting;
}

// The console of a start-up that runs to its end.
std::string startUp() {
    board();
    testing::internal::CaptureStdout();
    startup();
    return testing::internal::GetCapturedStdout();
}

void expectTheChipReset() {
    EXPECT_EQ(board().i2c.gpio.output(kResetPin), true);
    EXPECT_EQ(board().machine.systemControl(kResetPinControl), kGpioAtLvcmos33);
}

}  // namespace

std::unique_ptr<IRecovery> makeRecovery(cc::syslog::ISyslog& /*syslog*/, cal::cpudriver::ExitHandler& /*exitHandler*/) {
    return std::make_unique<RecordingRecovery>();
}

namespace {

// Blank flash is formatted at the mount, and holds no release: fallback mode runs for the format and then for the
// missing release. A host came, so nothing is to boot, and the start-up ends with the reset of the chip.
TEST(Startup, FallsBackTwiceOnBlankFlashAndEndsWithTheChipReset) {
    gFallback = [](FallbackReason) { return 1; };
    const std::string console = startUp();
    EXPECT_THAT(gCalls, ElementsAre("start 1", "start 3")) << console;
    EXPECT_THAT(console, HasSubstr("Design ID(1): 1,2,3,4"));
    EXPECT_THAT(console, HasSubstr("Volume flash0 mount was either unsuccesful or flash0 was unformatted"));
    expectTheChipReset();

    // Nothing kicks the watchdog any more, and its 10 s run out.
    const sim::Time ended = board().machine.now();
    for (int waited = 0; !board().watchdogReset && waited < 11; ++waited) {
        threadSleep(1000);
    }
    ASSERT_TRUE(board().watchdogReset.has_value());
    EXPECT_LE(std::chrono::duration<double>(*board().watchdogReset - ended).count(), 10.01);
}

// Whatever fallback mode throws ends the start-up with the chip reset, and the exception on the console.
TEST(Startup, AStandardExceptionEndsTheStartUpWithTheChipReset) {
    gFallback = [](FallbackReason) -> int { throw std::runtime_error("the bus is gone"); };
    const std::string console = startUp();
    EXPECT_THAT(console, HasSubstr("UNHANDLED std::exception"));
    EXPECT_THAT(console, HasSubstr("the bus is gone"));
    expectTheChipReset();
}

TEST(Startup, AnyOtherExceptionEndsTheStartUpWithTheChipReset) {
    gFallback = [](FallbackReason) -> int { throw 5; };
    EXPECT_THAT(startUp(), HasSubstr("UNHANDLED non std::exception"));
    expectTheChipReset();
}

}  // namespace
}  // namespace tovra
