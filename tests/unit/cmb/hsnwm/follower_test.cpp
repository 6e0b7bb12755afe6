/*
 * Runs a follower node on the modelled bus board while the test plays the network's master. The
 * helpers send grants and resets, wait, and throw away what the board sent meanwhile, so that
 * later checks see new frames alone. Results are read where they take effect: in the frames on the
 * link, the switch tables and a hardware register. Each test must call start() before it expects
 * the follower to answer.
 */
#include "cmb/hsnwm/hardware/hs_bus_port.h"
#include "tests/support/hs_bus_follower.h"
#include "tests/unit/cmb/hsnwm/bus_board.h"
#include "tests/unit/cmb/matchers.h"

namespace {

using namespace cmb::hsnwm;
using cc::Bytes;
using test::nodeFrame;
using test::payloadsOf;
using testing::IsEmpty;
using testing::Not;

constexpr std::uint64_t kNode = 0x77;

struct Follower : testing::Test, test::BusBoard {
    // Set before start() builds the follower, since the frames sent to it are addressed to this
    // id.
    Follower() { cmb::UID_LOCAL_NODE = {0, kNode}; }

    // emplace() destroys an earlier follower before it builds the next. If the constructor throws,
    // none is left.
    void start(test::Arguments arguments = {}) { follower.emplace(test::followerConfig(std::move(arguments))); }

    void grant(unsigned first, unsigned count, const Bytes& shared = {0x80}) {
        Bytes fields(5);
        cc::ByteWriter(fields)
            .fill(2, 0)
            .u8(static_cast<std::uint8_t>(count - 1))
            .le(static_cast<std::uint16_t>(first));
        receive(nodeFrame(7, 1, 0x16, kNode, test::joined(fields, shared)));
        sentWithin(20);
    }

    void reset(const Bytes& interval = {0, 0, 0, 0}) {
        receive(nodeFrame(7, 1, 2, kNode, test::joined(Bytes{0, 0, 1, 1}, interval)));
        sentWithin(20);
    }

    // The answer to the next path-delay request.
    Bytes delayResponse(std::uint16_t fid, std::uint32_t error = 0) {
        // Needs a follower that is sending requests, because back() has no element if none arrives
        // within the 115 ms. The wait must come before lastArrivalOnFid5 is read, as it is what
        // updates that time. The response repeats the request's sequence number, and error shifts
        // the reported arrival.
        Bytes payload(11);
        const std::uint8_t sequence = payloadsOf(sentWithin(115), 4).back()[1];
        cc::ByteWriter(payload).u8(2).u8(sequence).u8(0).le(lastArrivalOnFid5 + error);
        return test::busFrame(fid, 5, 4, payload);
    }

    std::uint32_t pathDelayAfter(const Bytes& frame) {
        receive(frame);
        threadSleep(20);
        // Reads the register itself, so the value is what the follower has given to the hardware.
        return soc::Register(0x43C30004).read();
    }

    std::optional<test::HsBusFollower> follower;
    CalHsBusSwitch tables;
};

TEST_F(Follower, KeepsAskingUntilAGrantIsUsableAndRoutesWhatItNeedsOfIt) {
    start();
    // Each of these grants is unusable, so the follower goes on asking. 1023 with a count of 2
    // would run to 1024, past the last FID of the switch, and a single FID at 300 is one too few.
    for (const auto& [first, count] : {std::pair{0, 2}, {30, 2}, {1023, 2}, {2000, 2}, {300, 1}}) {
        grant(first, count);
        EXPECT_THAT(payloadsOf(sentWithin(200), 1), testing::SizeIs(2)) << first;
    }
    grant(300, 3);
    follower->node.reportStartupProgress();
    const auto frames = sentWithin(200);
    EXPECT_THAT(payloadsOf(frames, 1), IsEmpty());
    EXPECT_THAT(payloadsOf(frames, 2),
                testing::Contains(test::joined(Bytes{0x12}, test::uidBytes(kNode), Bytes{0, 0, 1, 0x2C, 0x09})));
    // 0x00400000 is bit 22, the port that leads to the DMA. Of the three granted FIDs 300 and 301
    // are used, and 302 gets no route.
    EXPECT_EQ(tables.getForwardMask(301), 0x00400000U);
    EXPECT_EQ(tables.getFidDecoder(300, 22), 7U);
    EXPECT_EQ(tables.getForwardMask(302), 0U);
}

TEST_F(Follower, SpreadsATopicOverTheChannelsAndMovesItsRoutesAfterAReset) {
    start({{"SharedFidTopic0_Id", "PD_INTERNAL_SENSING"},
           {"SharedFidTopic0_InputPorts", "0x400000"},
           {"SharedFidTopic0_FifoIndex", "3"}});
    grant(300, 2, {0x81, 33, 15 << 3});
    std::vector<std::uint32_t> channels;
    // The loop goes one FID beyond the eight that are routed. Channels rise from the configured
    // index 3 and stay at 7 once they reach it; FID 41 has none.
    for (std::uint16_t fid = 33; fid < 42; ++fid) {
        channels.push_back(tables.getFidDecoder(fid, 22));
    }
    EXPECT_THAT(channels, testing::ElementsAre(3, 4, 5, 6, 7, 7, 7, 7, 0));

    reset();
    grant(310, 2, {0x01, 33, 0});
    // Joining both masks with OR gives zero only if the shared and the private route are both
    // gone.
    EXPECT_EQ(tables.getForwardMask(33) | tables.getForwardMask(300), 0U);
    EXPECT_EQ(tables.getForwardMask(310), 0x00400000U);
}

TEST_F(Follower, MeasuresOnlyWithSyncOncePerResponseAndAgainAfterAReset) {
    start();
    grant(300, 2);
    EXPECT_THAT(payloadsOf(sentWithin(500), 4), IsEmpty());
    fabric.port.setSynchronised(true);
    // The path delay is half the round trip, so an error adds half of itself. Here the sum is 2 *
    // 70 + 0x20000 - 140 = 0x20000, and half of that is 65536, one more than 16 bits hold. The
    // follower does not take it and asks again.
    EXPECT_EQ(pathDelayAfter(delayResponse(301, 0x20000 - 2 * kLinkDelay)), 0U);
    const Bytes response = delayResponse(301);
    EXPECT_EQ(pathDelayAfter(response), kLinkDelay);
    // A response that was already used changes nothing, and after a good one the requests stop.
    EXPECT_EQ(pathDelayAfter(response), kLinkDelay);
    EXPECT_THAT(payloadsOf(sentWithin(500), 4), IsEmpty());

    reset();
    grant(310, 2);
    // An error of 20 adds 10, which gives 80. The reset made the follower measure anew, now on the
    // new grant's second FID.
    EXPECT_EQ(pathDelayAfter(delayResponse(311, 20)), kLinkDelay + 10);
}

TEST_F(Follower, SurvivesAnEndlessIntervalAndFallsSilentWhenStopped) {
    start();
    reset({0xFF, 0xFF, 0xFF, 0xFF});
    EXPECT_THAT(sentWithin(1000), IsEmpty());
    // The new reset has to break into the endless wait. An interval of 50 ms then gives four
    // frames in 200 ms.
    reset({50, 0, 0, 0});
    EXPECT_THAT(sentWithin(200), testing::SizeIs(4));
    follower->service->stop();
    EXPECT_THAT(sentWithin(1000), IsEmpty());
    follower->service->start();
    EXPECT_THAT(sentWithin(100), Not(IsEmpty()));
}

TEST_F(Follower, RefusesABadConfiguration) {
    // Index 8 fits into 8 bits but lies past the last channel 7, whereas 0x100 fails earlier, at
    // the width. The link speeds 150 and 0x10000 differ in the same way. The text "stoul" comes
    // straight from the standard library's exception.
    const std::pair<cmb::config::FactoryArgument, const char*> cases[] = {
        {{"Role", "master"}, "network Role='master' is invalid!"},
        {{"PrivateFid0_FifoIndex", "8"}, "While parsing private FID '': Invalid FIFO index."},
        {{"PrivateFid0_FifoIndex", "0x100"}, "Value '0x100' exceeds 8 bits."},
        {{"SharedFidTopic0_Id", "PD"}, "While parsing topic 'PD': Invalid shared FID topic."},
        {{"MultiPurposeFlags", "x"}, "stoul"},
        {{"Port1_Direction", "UP"}, "While parsing port 'UP': Invalid direction UP"},
        {{"Port0_PortId", "32"}, "Invalid port id."},
        {{"Port1_SubportCount", "17"}, "Invalid sub-port count."},
        {{"Port0_PortId", "0"}, "two ports with same port number"},
        {{"Port0_PortId", "23"}, "Couldn't create CalHsBusUartBridge"},
        {{"Port1_PortId", "17"}, "HsBusPort failed creating CalHsBusPort(name= UP, id = 17) "},
        {{"Port1_LinkSpeed", "150"}, "incorrect speed"},
        {{"Port1_LinkSpeed", "0x10000"}, "Value '0x10000' exceeds 16 bits."},
        {{"NetworkManagementHsBusMuxStreamName", "other"}, "network'other' not found in stream store."},
    };
    for (const auto& each : cases) {
        // Keeps DMA state from one start from reaching the next case.
        fabric.dma.reset();
        EXPECT_THAT([&] { start({each.first}); }, test::throwsText<std::exception>(each.second));
    }
}

TEST_F(Follower, NamesTheBlockThatIsMissing) {
    // The removed blocks are not put back, so the order counts: each later case names a block that
    // is checked before those already missing. The port comes first, then the switch, then the
    // bridge.
    const std::pair<sim::HsBusBlock*, const char*> cases[] = {
        {&fabric.bridge, "HsBusBridge constructor failure"},
        {&fabric.hsBusSwitch, "HsBusSwitch constructor failure"},
        {&fabric.port, "Invalid HsBusPort - failed creating CalHsBusPort(name= UP, id = 0) "}};
    for (const auto& [block, text] : cases) {
        fabric.dma.reset();
        block->remove();
        EXPECT_THAT([&] { start(); }, test::throwsText<std::exception>(text));
    }
}

TEST_F(Follower, APortWithoutASpeedTakesTheBoardsOr100) {
    // A board speed of 150 is not supported, so the port falls back to 100 and logs it; 200 is
    // taken without a line.
    for (const std::uint16_t boardSpeed : {std::uint16_t{200}, std::uint16_t{150}}) {
        test::Log log;
        const HsBusPort port(*log.syslog().getLogger(), {"UP", 0, TopologyDirection::N}, boardSpeed);
        EXPECT_EQ(CalHsBusPort().is200Mbit(), boardSpeed == 200);
        EXPECT_EQ(log.takeLines().empty(), boardSpeed == 200);
    }
}

}  // namespace
