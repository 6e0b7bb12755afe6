/*
 * Tests the link and the DMA and switch below it with frames that pass over the modelled bus.
 * Received frames travel through the switch to DMA channel 7 and wait there until read() copies
 * them out, while written ones queue until the DMA sends them. Each direction has 64 buffers, and
 * many loops run to that number or past it to show that none is lost or overwritten.
 */
#include "cmb/hostinfra/link/hs_bus_link.h"
#include "tests/support/shell.h"
#include "tests/unit/cmb/hsnwm/bus_board.h"
#include "tests/unit/cmb/matchers.h"

namespace {

using cmb::hostinfra::link::HSBusLink;
using testing::HasSubstr;

struct Link : testing::Test, test::BusBoard {
    // Directs all FIDs to channel 7, the one that link has opened.
    Link() { routeEverything(); }

    test::Shell shell;
    HSBusLink link{"hsbus7", CalHsBusOpen("hsbus07")};
    cc::Bytes buffer = cc::Bytes(132);
    std::uint32_t written = 0;
};

TEST_F(Link, RefusesBadNamesAndAMissingController) {
    // Channels end at 7 and the prefix is case-sensitive. 4294967296 is 2^32, which would become 0
    // if it were cut to 32 bits.
    for (const char* name : {"hsbus8", "hsbus", "hsbus0x", "HSBUS0", "hsbus-0", "hsbus4294967296"}) {
        EXPECT_EQ(CalHsBusOpen(name), nullptr) << name;
    }
    EXPECT_THAT([] { HSBusLink("", nullptr); }, test::throwsText<std::invalid_argument>("Invalid HSBus link"));
    fabric.dma.remove();
    EXPECT_THAT([] { HSBusLink("", CalHsBusOpen("hsbus1")); },
                test::throwsText<std::invalid_argument>("state INVALID"));
}

TEST_F(Link, KeepsAllBuffersThroughEmptyDescriptorsAndFailedReads) {
    const cc::Bytes frame = test::busFrame(300, 301, 9, {1, 2, 3, 4, 5});
    // An empty descriptor and a read into too small a span must both return their buffer. With 64
    // buffers, 100 rounds would run dry if either kept one.
    for (int i = 0; i < 100; ++i) {
        fabric.dma.handBack(7, 0);
        ASSERT_EQ(link.read(buffer), 0);
        receive(frame);
        ASSERT_EQ(link.read(cc::ByteSpan(buffer).first(10)), -2020);
    }
    // One frame more than there are buffers: 64 can be read, and the last is counted as dropped on
    // channel 7.
    for (int i = 0; i < 65; ++i) {
        receive(frame);
    }
    for (int i = 0; i < 64; ++i) {
        ASSERT_EQ(link.read(buffer), 20);
    }
    EXPECT_EQ(cc::toHex(cc::ByteView(buffer).first(20)), "00000000007e2c01050968090102030405000000");
    EXPECT_EQ(link.read(buffer), 0);
    EXPECT_THAT(shell.run("Hsbusdma diagnostics", {}),
                testing::AllOf(HasSubstr("RX FIFO full: 1\r\n"),
                               HasSubstr("drop: 0: 0 1: 0 2: 0 3: 0 4: 0 5: 0 6: 0 7: 1 \r\n")));
    // Asking again gives the same count, so printing the diagnostics does not clear it.
    EXPECT_THAT(shell.run("Hsbusdma diagnostics", {}), HasSubstr("RX FIFO full: 1\r\n"));
}

TEST_F(Link, AWriteBehindAFullFifoHarmsNoWaitingFrame) {
    EXPECT_FALSE(link.write(cc::Bytes(129), written));
    // With the second flag off nothing leaves, so 64 of the 70 writes fill the FIFO and the other
    // six are refused. Each payload is filled with its own number, which would reveal an
    // overwritten buffer.
    CalHsBusDma_t::setEnable(true, false);
    std::vector<cc::Bytes> taken;
    for (std::uint8_t i = 0; i < 70; ++i) {
        if (const cc::Bytes payload(120, i); link.write(test::busFrame(300, 301, 9, payload), written)) {
            taken.push_back(payload);
        }
    }
    CalHsBusDma_t::setEnable(true, true);
    EXPECT_EQ(taken.size(), 64U);
    EXPECT_EQ(test::payloadsOf(sentWithin(1), 9), taken);
}

// The DMA sends whole words, and takes the buffers in turn: a frame shorter than the one that was in its buffer before
// must not carry that one's bytes.
TEST_F(Link, AFrameThatEndsInsideAWordIsPaddedWithZeros) {
    for (const std::size_t payload : {117, 118, 119, 120, 22}) {
        // Fills every buffer with longer frames, so that each short frame follows a longer one.
        for (int i = 0; i < 64; ++i) {
            ASSERT_TRUE(link.write(test::busFrame(300, 301, 9, cc::Bytes(120, 0xA5)), written));
        }
        // Lets the FIFO drain; without this the next 64 writes would find it full.
        sentWithin(10);
        const cc::Bytes frame = test::busFrame(300, 301, 9, cc::Bytes(payload, 0x11));
        for (int i = 0; i < 64; ++i) {
            ASSERT_TRUE(link.write(frame, written));
        }
        const std::vector<cc::Bytes> frames = sentWithin(10);
        // The outer remainder turns a padding of 4 into 0: a payload of 117 gets three zeros, 119
        // one and 120 none.
        cc::Bytes expected = test::joined(frame, cc::Bytes((4 - payload % 4) % 4, 0));
        // The board's own switch takes a hop.
        expected[1] = 0x7E;
        ASSERT_EQ(frames.size(), 64U);
        for (const cc::Bytes& each : frames) {
            ASSERT_EQ(cc::toHex(each), cc::toHex(expected)) << payload;
        }
    }
}

TEST_F(Link, NoFrameReachesMemoryOnceTheDmaIsStopped) {
    CalHsBusStopDma();
    receive(test::busFrame(300, 301, 9, {1}));
    EXPECT_TRUE(link.rxEmpty());
}

// A user that gives a frame's buffer back after the end of fallback mode must not hand it to logic that is gone: what
// starts next finds the FIFO as it was left.
TEST(StoppedDma, KeepsTheBufferThatAUserGivesBackLate) {
    test::BusBoard board;
    board.routeEverything();
    CalHsBus_t& bus = *CalHsBusOpen("hsbus07");
    board.receive(test::busFrame(300, 301, 9, {1}));
    std::uint16_t index = 0;
    std::uint8_t* address = nullptr;
    ASSERT_GT(bus.dma().receive(index, address), 0);
    CalHsBusStopDma();
    // The buffer is refused and stays out of use, so 63 remain for the 64 frames below and one is
    // dropped.
    EXPECT_FALSE(bus.dma().releaseRxBuffer(index));
    CalHsBusDma_t::setEnable(true, true);
    for (int i = 0; i < 64; ++i) {
        board.receive(test::busFrame(300, 301, 9, {1}));
    }
    EXPECT_EQ(board.fabric.dma.droppedFrames(), 1U);
}

TEST_F(Link, TheSwitchTakesOnlyItsOwnPortsAndFids) {
    CalHsBusSwitch tables;
    EXPECT_FALSE(tables.setForwardMask(5, 2));
    EXPECT_FALSE(tables.setBlockMask(1024, 1));
    EXPECT_FALSE(tables.setFidDecoder(5, 17, 1));
    EXPECT_TRUE(tables.setBlockMask(300, 1));
    // The register holds the mask one bit higher than the caller gives it, 2 for 1, and
    // getBlockMask() shifts it back.
    EXPECT_EQ(soc::Register(0x43C68000)[300].read(), 2U);
    EXPECT_EQ(tables.getBlockMask(300), 1U);
    // FID 300 still has its route to the DMA, so it is the block mask that keeps this frame out.
    receive(test::busFrame(300, 301, 9, {1}));
    EXPECT_TRUE(link.rxEmpty());
}

}  // namespace
