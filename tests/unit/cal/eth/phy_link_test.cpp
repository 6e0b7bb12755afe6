/*
 * Drives a PhyLink against simulated Ethernet PHY chips and checks both its answers and the
 * registers it leaves in the chip. The typed fixture runs the shared tests once for each of two
 * chips, and its two aliases carry the tests for one chip alone. The link reaches the chip through
 * Mdio, which can run out of working accesses or falsify the chip's identity, while the tests look
 * into the chip directly with peek. The fixture opens and initializes the link before each test
 * body, and a mode change is mostly followed by a sleep, because negotiation takes time.
 */
#include "cal/eth/phy/phy_link.h"

#include <gtest/gtest.h>

#include <optional>

#include "cal/kernel/os.h"
#include "sim/devices/micrel_phy.h"
#include "sim/devices/ti_phy.h"
#include "sim/native/native_machine.h"

namespace cal {
namespace {

using namespace std::chrono_literals;
using phy::keys::diagnostic;
using phy::keys::parameter;

constexpr unsigned kAddress = 7;
// The cases below show the bits: 0x04 and 0x08 are 100 and 10 megabits, 0x10 and 0x20 full and
// half duplex. 0x3C is all four together.
constexpr std::uint32_t kAllSlowModes = 0x3C;
constexpr std::uint32_t kNegotiate = 1;

struct Mdio final : IPhyAccess {
    explicit Mdio(sim::MdioBus& wires) : bus(wires) {}

    bool phyWrite(std::uint32_t address, std::uint32_t reg, std::uint16_t value) override {
        bus.write(address, reg, value);
        // The access reaches the chip even when it is reported as failed. At 0 the answer is false
        // and the count goes negative, so later accesses fail too until a test sets it again.
        return accessesLeft-- > 0;
    }

    bool phyRead(std::uint32_t address, std::uint32_t reg, std::uint16_t* value) override {
        *value = bus.read(address, reg) ^ (reg == 3 ? modelError : 0);
        return accessesLeft-- > 0;
    }

    sim::MdioBus& bus;
    int accessesLeft = 1'000'000;
    // Flips bits of register 3, which holds part of the PHY's identifier, so that 1 is enough to
    // make the chip an unknown one.
    std::uint16_t modelError = 0;
};

template <typename Chip>
class PhyTest : public testing::Test {
protected:
    // ASSERT_TRUE needs a function returning void, so this cannot be done in the constructor. If
    // it fails, the test body is not run.
    void SetUp() override { ASSERT_TRUE(link.open() && link.setParameter(parameter::Init, 0)); }

    // A failed query becomes nullopt, so one comparison with a number checks both success and
    // value.
    std::optional<std::uint32_t> get(diagnostic key) {
        std::uint32_t value = 0;
        return link.getDiagnostic(key, &value) ? std::optional(value) : std::nullopt;
    }

    // The order matters: the chip is built on the machine, mdio refers to the chip, and link uses
    // mdio. Destruction runs the other way round.
    sim::NativeMachine machine;
    Chip chip{machine, kAddress};
    std::shared_ptr<Mdio> mdio = std::make_shared<Mdio>(chip);
    PhyLink link{mdio};
};

using Chips = testing::Types<sim::TiPhy, sim::MicrelPhy>;
TYPED_TEST_SUITE(PhyTest, Chips);
using TiPhyTest = PhyTest<sim::TiPhy>;
using MicrelPhyTest = PhyTest<sim::MicrelPhy>;

TYPED_TEST(PhyTest, FindsOnlyAKnownChipFromTheStartAddressOn) {
    EXPECT_EQ(this->get(diagnostic::PhyAddress), kAddress);

    EXPECT_FALSE(this->link.setParameter(parameter::StartAddress, 0));
    EXPECT_FALSE(this->link.setParameter(parameter::StartAddress, 32));
    // The search starts at 8 and does not come round to the chip at 7.
    ASSERT_TRUE(this->link.setParameter(parameter::StartAddress, kAddress + 1));
    EXPECT_FALSE(this->link.open());

    ASSERT_TRUE(this->link.setParameter(parameter::StartAddress, kAddress));
    this->mdio->modelError = 1;
    EXPECT_FALSE(this->link.open());
    // After a failed open there is no chip to initialize.
    EXPECT_FALSE(this->link.setParameter(parameter::Init, 0));
}

TYPED_TEST(PhyTest, NegotiatesTheBestAdvertisedModeOrTakesAForcedOne) {
    this->chip.plug(sim::Phy::Partner{.gigabit = true});
    // With 0x2C both speeds are offered at half duplex and 100 wins; 0x18 offers just 10 at full
    // duplex. The last two modes are forced, and 0x28 gives 10 at half duplex although better
    // modes are advertised.
    const struct {
        std::uint32_t advertised, mode, megabits, fullDuplex;
    } cases[] = {{kAllSlowModes, kNegotiate, 100, 1},
                 {0x2C, kNegotiate, 100, 0},
                 {0x18, kNegotiate, 10, 1},
                 {kAllSlowModes, 0x14, 100, 1},
                 {kAllSlowModes, 0x28, 10, 0}};
    for (const auto& [advertised, mode, megabits, fullDuplex] : cases) {
        SCOPED_TRACE(testing::Message() << advertised << " " << mode);
        ASSERT_TRUE(this->link.setParameter(parameter::Advertise, advertised));
        ASSERT_TRUE(this->link.setParameter(parameter::LinkMode, mode));
        threadSleep(2000);
        EXPECT_EQ(this->get(diagnostic::LinkUp), 1U);
        EXPECT_EQ(this->get(diagnostic::LinkSpeed), megabits);
        EXPECT_EQ(this->get(diagnostic::DuplexStatus), fullDuplex);
    }
    // Register 4 holds the advertisement. It still shows all four slow modes, so forcing a mode
    // did not narrow it.
    EXPECT_EQ(this->chip.peek(4), 0x0DE1);
}

TYPED_TEST(PhyTest, ResetReturnsOnlyWhenTheChipListensAgain) {
    this->chip.resetTime = 350ms;
    ASSERT_TRUE(this->link.setParameter(parameter::Reset, 0));
    ASSERT_TRUE(this->link.setParameter(parameter::Advertise, kAllSlowModes));
    EXPECT_EQ(this->chip.peek(4), 0x0DE1);

    // The wait for the chip is bounded: a reset that takes an hour is reported as failed.
    this->chip.resetTime = 1h;
    EXPECT_FALSE(this->link.setParameter(parameter::Reset, 0));
}

TYPED_TEST(PhyTest, AFailedAccessFailsTheOperation) {
    for (const parameter key : {parameter::Init, parameter::Advertise, parameter::LinkMode, parameter::Reset}) {
        this->mdio->accessesLeft = 0;
        EXPECT_FALSE(this->link.setParameter(key, kAllSlowModes));
    }
    EXPECT_EQ(this->get(diagnostic::LinkUp), std::nullopt);
}

TEST_F(MicrelPhyTest, ReachesGigabitAndFailsToNegotiateWithoutACable) {
    chip.plug(sim::Phy::Partner{.gigabit = true});
    // 0x3E adds 0x02, the gigabit bit, to the slow modes. The speed is read without a sleep, and
    // without a cable setting the mode itself fails.
    ASSERT_TRUE(link.setParameter(parameter::Advertise, 0x3E) && link.setParameter(parameter::LinkMode, kNegotiate));
    EXPECT_EQ(get(diagnostic::LinkSpeed), 1000U);

    chip.plug(std::nullopt);
    EXPECT_FALSE(link.setParameter(parameter::LinkMode, kNegotiate));
    EXPECT_EQ(get(diagnostic::LinkSpeed), std::nullopt);
}

TEST_F(TiPhyTest, TellsHowTheNegotiationWentAndStaysPoweredDown) {
    ASSERT_TRUE(link.setParameter(parameter::LinkMode, kNegotiate));
    // The status is 1 while negotiation runs, 2 once it is complete, 3 with a partner that does
    // not negotiate, and 0 when a mode is forced.
    EXPECT_EQ(get(diagnostic::AutoNegotiationStatus), 1U);
    threadSleep(2000);
    EXPECT_EQ(get(diagnostic::AutoNegotiationStatus), 2U);
    chip.plug(sim::Phy::Partner{.negotiates = false});
    threadSleep(2000);
    EXPECT_EQ(get(diagnostic::AutoNegotiationStatus), 3U);

    EXPECT_FALSE(link.setParameter(parameter::LinkMode, 0x02));
    // Setting a mode succeeds but does not wake the chip, so the link stays down.
    ASSERT_TRUE(link.setParameter(parameter::PowerDown, 1) && link.setParameter(parameter::LinkMode, 0x14));
    EXPECT_EQ(get(diagnostic::AutoNegotiationStatus), 0U);
    EXPECT_EQ(get(diagnostic::LinkUp), 0U);
}

TEST_F(TiPhyTest, MeasuresTheDistanceToTheNearestCableFault) {
    constexpr std::int32_t kUntouched = 999;
    // An echo at 13 alone is no fault, and neither are the 5 and the 20 beside farther ones. Of
    // 100 and 50 the nearer counts and gives 35 metres. An echo marked true gives a negative
    // distance.
    const struct {
        std::vector<sim::TiPhy::Echo> echoes;
        std::int32_t metres;
    } cases[] = {
        {{{13, false}}, kUntouched},
        {{{100, false}, {50, false}, {5, false}}, 35},
        {{{20, false}, {0, false}, {0, false}, {0, false}, {0, false}, {0, false}, {100, true}}, -78},
    };
    for (const auto& [echoes, metres] : cases) {
        chip.echoes = echoes;
        // Without a fault the query succeeds but leaves the variable alone, hence the preset 999.
        // The distance is signed: -78 arrives as 0xFFFFFFB2 and needs the cast.
        std::uint32_t distance = kUntouched;
        ASSERT_TRUE(link.setParameter(parameter::StartLineDiagnostic, 0));
        ASSERT_TRUE(link.getDiagnostic(diagnostic::LineDiagnosticResult, &distance));
        EXPECT_EQ(static_cast<std::int32_t>(distance), metres);
    }
}

TEST_F(TiPhyTest, RunsItsSelfTestAndConfiguresPins) {
    chip.selfTestErrors = 3;
    ASSERT_TRUE(link.setParameter(parameter::StartSelfTest, 0));
    EXPECT_EQ(get(diagnostic::SelfTestErrors), 3U);
    EXPECT_TRUE(link.setParameter(parameter::Loopback, 0));

    EXPECT_FALSE(link.setParameter(parameter::PinConfiguration, 0x07));
    EXPECT_FALSE(link.setParameter(parameter::PinConfiguration, 0x10));
    ASSERT_TRUE(link.setParameter(parameter::PinConfiguration, 0x56));
    // Register numbers above 31 do not fit into the five address bits of MDIO, but peek takes them
    // directly.
    EXPECT_EQ(chip.peek(0x460), 0x0800);
    EXPECT_EQ(chip.peek(0x462), 1);
    EXPECT_EQ(chip.peek(0x025), 0x0040);
    EXPECT_EQ(chip.peek(24), 0);
}

}  // namespace
}  // namespace cal
