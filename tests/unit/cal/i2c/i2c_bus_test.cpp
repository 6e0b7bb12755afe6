/*
 * Runs the I2C driver against simulated controllers, with a probe on the first one's wires that
 * records starts, bytes and stops and answers reads with a counting pattern. Comparing its records
 * with the caller's buffers shows what really crossed the wire. Faults are made by holding SDA low
 * for some pulses or SCL low until it is let go, and are judged by return values, exceptions and
 * log lines. The fixture's write and read hold the bus guard for the length of one transfer.
 */
#include <gmock/gmock.h>

#include "tests/support/thread.h"
#include "tests/unit/support/i2c_board.h"

namespace {

using namespace std::chrono_literals;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::IsSupersetOf;
using testing::ThrowsMessage;

constexpr std::uint8_t kChipAddress = 0x33;

// Writes down what it sees on the wire, and counts up when it is read.
struct Probe final : sim::I2cTarget {
    bool start(std::uint8_t address, bool /*reading*/, sim::Time bitTime) override {
        // Recorded before the address is compared, so starts for other addresses, which get no
        // acknowledge, are seen as well.
        starts.emplace_back(address, bitTime);
        return address == kChipAddress;
    }

    bool receive(std::uint8_t byte) override {
        received.push_back(byte);
        // Counts from 1, and the refused byte is itself recorded. The default 0 refuses nothing,
        // because the size is at least 1 here.
        return received.size() != refusedByte;
    }

    std::uint8_t transmit() override {
        onTransmit();
        // The pattern wraps at 251, out of step with 256: byte 256 is 5, not 0, so a block lost or
        // repeated at such a boundary shows.
        return static_cast<std::uint8_t>(transmitted++ % 251);
    }

    void stop() override { ++stops; }

    std::vector<std::pair<std::uint8_t, sim::Time>> starts;
    cc::Bytes received;
    std::size_t refusedByte = 0;
    std::size_t transmitted = 0;
    unsigned stops = 0;
    // Does nothing by default, as calling an empty std::function would throw.
    std::function<void()> onTransmit = [] {};
};

// Yields the same bytes as a fresh probe transmits, so it serves as the expected content for both
// directions.
cc::Bytes counting(std::size_t length) {
    cc::Bytes bytes(length);
    std::generate(bytes.begin(), bytes.end(), [i = 0]() mutable { return static_cast<std::uint8_t>(i++ % 251); });
    return bytes;
}

struct I2cBus : testing::Test, test::I2cBoard {
    I2cBus() { wires.attach(probe); }

    bool write(const cc::Bytes& bytes, std::uint8_t address = kChipAddress) {
        const cal::I2CBus::Guard guard(bus);
        return bus.write(address, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    }

    bool read(cc::Bytes& bytes, std::uint8_t address = kChipAddress) {
        const cal::I2CBus::Guard guard(bus);
        return bus.read(address, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    }

    bool anotherTaskGetsTheBus() {
        bool got = false;
        test::Thread other([&] {
            const cal::I2CBus::Guard guard(bus);
            got = true;
        });
        other.join();
        return got;
    }

    Probe probe;
    sim::I2cBus& wires = controller0.bus();
    // CalGetI2CBus throws for a controller that has not come up, so the board must have
    // initialized controller 0 before this member is set.
    cal::I2CBus& bus = cal::CalGetI2CBus(0);
};

TEST_F(I2cBus, MovesExactlyTheBytesAskedForInOneTransfer) {
    // Around the depth of the FIFO and the multiples of the controller's count.
    for (const std::size_t length : {1, 15, 16, 17, 254, 255, 256, 271, 272, 509, 510, 2000}) {
        probe = {};
        cc::Bytes buffer(length);
        ASSERT_TRUE(write(counting(length)) && read(buffer)) << length;
        EXPECT_EQ(probe.received, counting(length));
        EXPECT_EQ(buffer, counting(length));
        EXPECT_EQ(probe.transmitted, length);
        // One start and one stop each for the write and the read: even 2000 bytes are not split
        // into several transfers.
        EXPECT_EQ(probe.starts.size(), 2U);
        EXPECT_EQ(probe.stops, 2U);
    }
}

TEST_F(I2cBus, KeepsTheWireBusyAtJustUnder400Kilohertz) {
    EXPECT_THAT(bus.getSclHz(), testing::AllOf(testing::Gt(370'000U), testing::Le(400'000U)));
    cc::Bytes buffer(1000);
    const sim::Time before = machine.now();
    ASSERT_TRUE(read(buffer));
    // Each byte takes nine clocks, eight bits and the acknowledge, so 1000 bytes at 400 kHz would
    // need 22.5 ms. The address byte makes the real time longer, and 2 percent is left for that
    // and all gaps.
    const auto onTheWire = sim::Time(1s) * 9 * buffer.size() / bus.getSclHz();
    EXPECT_GT(machine.now() - before, onTheWire);
    EXPECT_LT(machine.now() - before, onTheWire * 1.02);
}

TEST_F(I2cBus, AnswersFalseWithoutAnAcknowledgeAndGoesOn) {
    cc::Bytes buffer(300);
    EXPECT_FALSE(read(buffer, kChipAddress + 1));
    // An empty write sends just the address and so asks whether a chip is there.
    EXPECT_FALSE(write({}, kChipAddress + 1));
    for (const std::size_t refused : {1, 20, 40}) {
        probe = {};
        probe.refusedByte = refused;
        EXPECT_FALSE(write(counting(40)));
        // Nothing follows the refused byte, be it the first, one in the middle or the last of the
        // 40.
        EXPECT_EQ(probe.received, counting(refused));
    }
    EXPECT_TRUE(write({}));
    EXPECT_THAT(log.takeLines(), IsEmpty());
}

TEST_F(I2cBus, FreesSdaHeldForThreePulsesAndThenTransfers) {
    wires.holdSdaLow(3);
    EXPECT_TRUE(write({7}));
    EXPECT_THAT(probe.received, ElementsAre(7));
    // The cycles logged are not the pulses needed: three pulses give 8 here, and one gives 4 on
    // I2C1 below.
    EXPECT_THAT(log.takeLines(),
                ElementsAre("I2C bus stuck, trying to recover", "I2C0: Recovery in 8 cycles",
                            "I2C bus was stuck before write transfer to address 0x33, recovery successful"));
}

TEST_F(I2cBus, FailsAReadDuringWhichTheBusStuckThoughItIsFreedAfterwards) {
    // Runs before the byte is counted, so SDA is held from the 21st byte on. The repeated read is
    // not disturbed, since the count has passed 20 by then.
    probe.onTransmit = [this] { wires.holdSdaLow(probe.transmitted == 20 ? 2 : 0); };
    cc::Bytes buffer(300);
    EXPECT_FALSE(read(buffer));
    EXPECT_EQ(log.takeLines().back(),
              "I2C bus was stuck after read transfer to address 0x33 (err = 1), recovery successful");
    EXPECT_TRUE(read(buffer));
}

TEST_F(I2cBus, ARecoverySucceedsOnlyIfSdaComesFreeWithinNinePulses) {
    EXPECT_TRUE(bus.i2cRecovery());
    EXPECT_THAT(log.takeLines(), IsEmpty());
    // Nine pulses, a byte and its acknowledge, are the limit: the ninth still frees the bus, a
    // tenth is not tried.
    wires.holdSdaLow(9);
    EXPECT_TRUE(bus.i2cRecovery());
    wires.holdSdaLow(10);
    EXPECT_FALSE(bus.i2cRecovery());
}

TEST_F(I2cBus, SclHeldLowEndsInAnExceptionWithTheBusMutexFree) {
    wires.holdSclLow(true);
    // Unlike a missing acknowledge, this throws, and unwinding releases the guard. Once SCL is
    // free the bus works again without a new initialization.
    EXPECT_THAT([this] { write({7}); }, ThrowsMessage<std::runtime_error>("I2C bus stuck"));
    EXPECT_THAT(log.takeLines(), IsSupersetOf({"I2C0: SCL is stuck low", "I2C bus still stuck, unable to recover"}));
    EXPECT_FALSE(bus.wakeCryptoChip(0));
    EXPECT_TRUE(anotherTaskGetsTheBus());

    wires.holdSclLow(false);
    EXPECT_TRUE(write({7}));
}

TEST_F(I2cBus, AControllerIsHandedOutOnlyWhenItsBusCameUpFree) {
    const auto refused = ThrowsMessage<std::invalid_argument>("Uninitialized I2CBus driver instance");
    EXPECT_THAT([] { cal::CalGetI2CBus(2); }, refused);
    // SCL held low cannot be clocked free, so the controller stays refused. SDA held for one pulse
    // is recovered during a second initialization, which is allowed after a failed one.
    controller1.bus().holdSclLow(true);
    CalI2CInit(1);
    EXPECT_THAT([] { cal::CalGetI2CBus(1); }, refused);

    controller1.bus().holdSclLow(false);
    controller1.bus().holdSdaLow(1);
    CalI2CInit(1);
    EXPECT_TRUE(cal::CalGetI2CBus(1).isReady());
    EXPECT_EQ(log.takeLines().back(), "I2C1: Recovery in 4 cycles");
}

TEST_F(I2cBus, TheWakePulseIsSlowAndLeavesTheClockAsItWas) {
    ASSERT_TRUE(write({}) && bus.wakeCryptoChip(kChipAddress) && write({}));
    ASSERT_EQ(probe.starts.size(), 3U);
    // The wake is a start for address 0 with bits of at least 10 us, against about 2.5 us
    // normally. The probe does not acknowledge it, and the wake still succeeds.
    EXPECT_EQ(probe.starts[1].first, 0);
    EXPECT_GE(probe.starts[1].second, 10us);
    EXPECT_EQ(probe.starts[2], probe.starts[0]);
}

}  // namespace
