// The main image's fallback mode, with its middleware on the models of the HS-bus blocks and of the logic.
#include <gmock/gmock.h>

#include "libzelt/core/state.h"
#include "libzelt/store/syskeystore.h"
#include "sim/devices/device_configuration.h"
#include "sim/devices/hs_bus_fabric.h"
#include "soc/global_timer.h"
#include "soc/register.h"
#include "tests/unit/support/console.h"
#include "tests/unit/support/i2c_board.h"
#include "tests/unit/support/mounted_volumes.h"
#include "tovra/bitstream_loader.h"
#include "tovra/logic_state.h"
#include "tovra/recovery_interface.h"

namespace tovra {
namespace {

using std::chrono::minutes;
using testing::HasSubstr;
using testing::Not;

constexpr const char* kRelease = "/flash0/META/Ostrel.mf";
constexpr std::int32_t kNoBootToFollow = 1;
// The enables of the bus's DMA, as docs/hs-bus-hardware.md gives them.
constexpr soc::Register kDmaEnables(0x43C2000C);
constexpr std::uint32_t kReceiveAndTransmit = 0x3;

std::size_t countOf(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// A board with a release on flash0, whose logic holds the first-stage loader's design with the HS bus. Nothing is
// connected to the bus.
class FallbackMode : public testing::Test {
protected:
    explicit FallbackMode(sim::DeviceConfiguration::Fault fault = sim::DeviceConfiguration::Fault::None)
        : logic(board.machine, {}, fault) {
        zelt::security_mode = zelt::security_mode_t::software;
        zelt::open_syskeystore();
        test::writeFile(kRelease, "manifest");
    }

    // The console of one run of fallback mode, with its result and the board time that it took.
    std::string run(FallbackReason reason, int expected, std::chrono::microseconds& took) {
        return test::consoleOf([&] {
            const auto start = soc::uptime();
            EXPECT_EQ(recovery->start(reason, status), expected);
            took = soc::uptime() - start;
        });
    }

    std::string run(FallbackReason reason, int expected) {
        std::chrono::microseconds took{};
        return run(reason, expected, took);
    }

    test::I2cBoard board;
    test::MountedVolumes volumes{board.machine};
    volume_mount_status_s status;
    sim::DeviceConfiguration logic;
    sim::HsBusFabric fabric{board.machine, 70, [](const cc::Bytes&, std::uint32_t) {}};
    cal::cpudriver::ExitHandler exitHandler;
    std::unique_ptr<IRecovery> recovery = makeRecovery(board.log.syslog(), exitHandler);
};

TEST_F(FallbackMode, WaitsTwelveMinutesForAHostAndBuildsItsMiddlewareOnce) {
    for (int round = 0; round < 2; ++round) {
        std::chrono::microseconds took{};
        const std::string console = run(FallbackReason::NoImage, 0, took);
        EXPECT_GE(took, minutes(12));
        EXPECT_LT(took, minutes(12) + std::chrono::seconds(1));
        EXPECT_EQ(countOf(console, "Create Mim"), round == 0 ? 1U : 0U);
        EXPECT_EQ(countOf(console, "Start Mim"), round == 0 ? 1U : 0U);
        EXPECT_THAT(console, HasSubstr("Waiting for user firmwareupdate Timeout!"));
    }
    EXPECT_EQ(test::readFile(kRelease), "manifest");
}

// The receive buffers lie in memory that the firmware takes over, so the bus's DMA stops before the handoff.
TEST_F(FallbackMode, StopsTheBusDmaBeforeTheHandoff) {
    run(FallbackReason::NoImage, 0);
    EXPECT_EQ(kDmaEnables.read() & kReceiveAndTransmit, kReceiveAndTransmit);
    recovery->cleanup();
    EXPECT_EQ(kDmaEnables.read() & kReceiveAndTransmit, 0U);
}

// A flash0 that failed to mount or had to be formatted, or the reason that says so, is made ready for new firmware:
// the release goes. Otherwise only a key store that flash0 has lost is brought back.
TEST_F(FallbackMode, PreparesFlash0ForAnUpdateOnlyWhenItsMountSaysSo) {
    struct Case {
        const char* name;
        FallbackReason reason;
        volume_mount_status_s flash0;
        bool releaseKept;
    };
    const Case cases[] = {
        {"unformatted", FallbackReason::NoImage, {.formatted = 1, .failed = 0}, false},
        {"mount failed", FallbackReason::NoImage, {.formatted = 0, .failed = 1}, false},
        {"reason 1", FallbackReason::MountFailed, {}, false},
        {"mounted", FallbackReason::NoImage, {}, true},
    };
    zelt::storage(zelt::storage::software_path, false).add_default_root_ca();
    for (const Case& expected : cases) {
        test::writeFile(kRelease, "manifest");
        test::writeFile("/flash1/swkeys.kdb.backup", test::readFile(zelt::storage::software_path).value());
        ASSERT_EQ(unlink_FS(zelt::storage::software_path), 0);
        status = expected.flash0;
        run(expected.reason, 0);
        EXPECT_EQ(test::readFile(kRelease).has_value(), expected.releaseKept) << expected.name;
        EXPECT_TRUE(test::readFile(zelt::storage::software_path)) << expected.name;
        EXPECT_EQ(status.formatted + status.failed, 0) << expected.name;
    }
}

// Without the logic's design the bus is not there, and an access to it would stall the core: fallback mode ends at
// once, for a restart that has the first-stage loader configure the logic again.
TEST_F(FallbackMode, EndsAtOnceWhenTheLogicNoLongerHoldsTheBus) {
    std::chrono::microseconds took{};
    run(FallbackReason::NoImage, 0, took);
    // A bitstream is loaded, with whatever design: the middleware lets go of the bus first.
    std::uint32_t word = 0;
    test::consoleOf([&] { ASSERT_TRUE(PcapLoadBitstream(&word, 1)); });
    const std::string console = run(FallbackReason::NoImage, kNoBootToFollow, took);
    EXPECT_LT(took, std::chrono::seconds(1));
    EXPECT_THAT(console, HasSubstr("restarting, so that the first-stage loader configures the logic again"));
    EXPECT_THAT(console, Not(HasSubstr("Starting fallback mode")));
}

struct FallbackModeWithFaultyLogic : FallbackMode {
    FallbackModeWithFaultyLogic() : FallbackMode(sim::DeviceConfiguration::Fault::NeverDone) {}
};

TEST_F(FallbackModeWithFaultyLogic, EndsAtOnceWhenALoadLeftTheLogicWithoutADesign) {
    std::uint32_t word = 0;
    test::consoleOf([&] { ASSERT_FALSE(PcapLoadBitstream(&word, 1)); });
    const std::string console = run(FallbackReason::NoImage, kNoBootToFollow);
    EXPECT_THAT(console, Not(HasSubstr("Create Mim")));
}

}  // namespace
}  // namespace tovra
