#include "tests/support/hs_bus_follower.h"
#include "tests/unit/cmb/hsnwm/bus_board.h"
#include "tests/unit/cmb/matchers.h"

namespace {

using namespace cmb;
using namespace cmb::hostinfra::link;
using cc::Bytes;
using streams::AsyncHsBusStream;
using test::busFrame;
using test::hasLine;
using testing::ElementsAre;

struct Streams : testing::Test, test::BusBoard {
    Streams() { routeEverything(); }

    std::unique_ptr<AsyncHsBusStream> open(std::uint16_t srcFid, std::uint16_t dstFid, std::uint32_t size = 4096) {
        return node.openStream("hsbus7", {srcFid, dstFid, L3ProtocolId_t::Kermit9, L3Connect_t::On}, size);
    }

    // False under back-pressure.
    bool write(AsyncHsBusStream& stream, const Bytes& pdu) {
        ByteRing ring = makeByteRing(200);
        ring.insert(ring.end(), pdu.begin(), pdu.end());
        node.onReactor([&] { stream.write(ring); });
        return ring.empty();
    }

    static std::vector<Bytes> readAll(AsyncHsBusStream& stream) {
        threadSleep(20);
        std::vector<Bytes> pdus;
        while (stream.readAvail()) {
            ByteRing ring = makeByteRing(120);
            stream.read(ring);
            pdus.emplace_back(ring.begin(), ring.end());
        }
        return pdus;
    }

    HSBusLink link{"hsbus7", CalHsBusOpen("hsbus7")};
    test::MuxNode node{{&link}};
};

TEST_F(Streams, AListenerBindsToTheFirstSenderThatAsksAndAnswersWithTheOtherProtocol) {
    const auto stream = open(0x20, AsyncHsBusStream::kListening);
    receive(busFrame(0x20, 0x30, 9, {0}));
    receive(busFrame(0x20, 0x31, 9, {1}, true));
    receive(busFrame(0x20, 0x32, 9, {2}, true));
    receive(busFrame(0x20, 0x31, 10, {3}));
    receive(busFrame(0x20, 0x31, 9, {4}));
    EXPECT_THAT(readAll(*stream), ElementsAre(Bytes{1}, Bytes{4}));
    // The first of the two that it drops has a line of its own, and the second is counted for the next line.
    EXPECT_THAT(node.log().takeLines(), ElementsAre(testing::HasSubstr("onRead() dropped packet: 48 , 32 , 9")));

    write(*stream, {});
    write(*stream, {5, 6, 7, 8});
    EXPECT_EQ(cc::toHex(sentWithin(1).at(0)), "007e3100040a040105060708");
}

// A host that binds the board's listening FID and then goes away, with its link or without, must not shut the next out.
// Only what the stream's user takes counts as hearing from the peer: here every frame of the bound peer, unless its
// step says that the user found junk in it.
TEST_F(Streams, ABoundPeerThatFallsSilentGivesWayToTheNextThatAsksAndOnlyThen) {
    constexpr std::uint16_t kFirst = 0x31;
    constexpr std::uint16_t kSecond = 0x32;
    constexpr std::chrono::milliseconds kSilence{200};
    // The silence is counted in quarters: a gap of `kSilent` always counts, one of `kAlive` never.
    constexpr int kAlive = 60;
    constexpr int kSilent = 400;
    // With the 20 ms that each step takes, a frame of the bound peer every 170 ms, and the next's request 120 ms after
    // one: more than a tick, so that a tick falls between the two.
    constexpr int kAsk = 120;
    constexpr int kNext = 10;
    struct Step {
        int waitMs;
        std::uint16_t from;
        std::uint8_t protocol;
        bool connect;
        bool taken = true;
    };
    struct Case {
        const char* name;
        std::uint16_t madeFor;
        std::vector<Step> steps;
        std::uint16_t boundTo;
        // The step numbers whose payloads the stream of protocol 9 has for its reader.
        Bytes delivered;
    };
    const std::vector<Case> cases{
        {"a peer that keeps speaking keeps the stream",
         AsyncHsBusStream::kListening,
         {{0, kFirst, 9, true},
          {kAlive, kSecond, 9, true},
          {kAlive, kFirst, 9, false},
          {kAlive, kSecond, 9, true},
          {kAlive, kFirst, 9, false},
          {kAlive, kSecond, 9, true}},
         kFirst,
         {0, 2, 4}},
        // The next asks in every gap of the bound peer's frames, so also in any between a fourth silent tick and the
        // bound peer's next frame, if ticks with a frame in them were ever counted silent.
        {"a peer that keeps speaking keeps the stream from one that asks between its frames",
         AsyncHsBusStream::kListening,
         {{0, kFirst, 9, true},
          {kAsk, kSecond, 9, true},
          {kNext, kFirst, 9, false},
          {kAsk, kSecond, 9, true},
          {kNext, kFirst, 9, false},
          {kAsk, kSecond, 9, true},
          {kNext, kFirst, 9, false},
          {kAsk, kSecond, 9, true},
          {kNext, kFirst, 9, false},
          {kAsk, kSecond, 9, true},
          {kNext, kFirst, 9, false},
          {kAsk, kSecond, 9, true},
          {kNext, kFirst, 9, false},
          {kAsk, kSecond, 9, true},
          {kNext, kFirst, 9, false}},
         kFirst,
         {0, 2, 4, 6, 8, 10, 12, 14}},
        {"a peer heard on the other protocol is not silent",
         AsyncHsBusStream::kListening,
         {{0, kFirst, 9, true},
          {kAlive, kFirst, 10, false},
          {kAlive, kFirst, 10, false},
          {kAlive, kFirst, 10, false},
          {kAlive, kFirst, 10, false},
          {kAlive, kSecond, 9, true}},
         kFirst,
         {0}},
        {"a silent peer gives way, and what it left is dropped",
         AsyncHsBusStream::kListening,
         {{0, kFirst, 9, true}, {kSilent, kSecond, 9, true}, {0, kSecond, 9, false}, {0, kFirst, 9, true}},
         kSecond,
         {1, 2}},
        {"a peer heard only in junk falls silent",
         AsyncHsBusStream::kListening,
         {{0, kFirst, 9, true},
          {kAlive, kFirst, 10, false, false},
          {kAlive, kFirst, 9, false, false},
          {kAlive, kFirst, 10, true, false},
          {kAlive, kFirst, 10, false, false},
          {kAlive, kSecond, 9, true}},
         kSecond,
         {5}},
        {"the silent peer that speaks again keeps the stream",
         AsyncHsBusStream::kListening,
         {{0, kFirst, 9, true}, {kSilent, kFirst, 9, false}, {0, kSecond, 9, true}},
         kFirst,
         {0, 1}},
        {"the next peer must ask",
         AsyncHsBusStream::kListening,
         {{0, kFirst, 9, true}, {kSilent, kSecond, 9, false}},
         kFirst,
         {0}},
        {"a peer that gives way may take the stream back once the next has fallen silent",
         AsyncHsBusStream::kListening,
         {{0, kFirst, 9, true}, {kSilent, kSecond, 9, true}, {kSilent, kFirst, 9, true}},
         kFirst,
         {2}},
        {"nobody asks", AsyncHsBusStream::kListening, {{0, kFirst, 9, false}}, AsyncHsBusStream::kListening, {}},
        {"a stream made for a peer is never taken",
         kFirst,
         {{0, kFirst, 9, true}, {kSilent, kSecond, 9, true}},
         kFirst,
         {0}},
    };
    for (const Case& c : cases) {
        const auto rx = open(0x20, c.madeFor);
        const auto tx = node.openStream("hsbus7", {0x20, c.madeFor, L3ProtocolId_t::Kermit10, L3Connect_t::On});
        rx->setPeerSilence(kSilence);
        tx->setPeerSilence(kSilence);
        for (std::uint8_t number = 0; const Step& step : c.steps) {
            if (step.waitMs > 0) {
                threadSleep(static_cast<std::uint32_t>(step.waitMs));
            }
            receive(busFrame(0x20, step.from, step.protocol, {number++}, step.connect));
            threadSleep(20);
            if (step.taken && rx->address().dstFid == step.from) {
                rx->notePeerHeard();
                tx->notePeerHeard();
            }
        }
        EXPECT_EQ(rx->address().dstFid, c.boundTo) << c.name;
        EXPECT_EQ(tx->address().dstFid, c.boundTo) << c.name;
        std::vector<Bytes> expected;
        for (const std::uint8_t number : c.delivered) {
            expected.push_back({number});
        }
        EXPECT_EQ(readAll(*rx), expected) << c.name;
        if (c.boundTo != AsyncHsBusStream::kListening) {
            sentWithin(1);
            write(*tx, {7});
            const auto frames = sentWithin(5);
            ASSERT_EQ(frames.size(), 1U) << c.name;
            EXPECT_EQ(sim::destinationOf(frames[0]), c.boundTo) << c.name;
        }
        node.log().takeLines();
    }
}

TEST_F(Streams, FramesOfAWrongSizeOrBeyondTheQueueAreDroppedAndTheRestArrive) {
    const auto stream = open(0x20, 0x31, 12);
    for (const std::size_t size : {4, 8, 12, 20}) {
        Bytes frame = busFrame(0x20, 0x31, 9, {1, 2, 3, 4, 5});
        frame.resize(size);
        receive(frame);
    }
    fabric.dma.handBack(7, 127);
    receive(busFrame(0x20, 0x31, 9, Bytes(10, 1)));
    receive(busFrame(0x20, 0x31, 9, {2}));
    EXPECT_THAT(readAll(*stream), ElementsAre(Bytes(10, 1)));
    EXPECT_THAT(node.log().takeLines(),
                testing::AllOf(hasLine("malformed l3Length(5) + header(4) > buf.size(16)"), hasLine("buf.size=24"),
                               hasLine("Receive error: 508"), hasLine("Bytes2Copy=2, l3Length=1, freeSpace=1")));
}

// A listening stream closes as soon as its peer's route takes its place, maybe within a second of a flood's first drop.
TEST_F(Streams, AStreamThatClosesTellsTheDropsOfEachKindThatNoLineHasCountedYet) {
    auto stream = open(0x20, 0x31);
    for (int frame = 0; frame < 3; ++frame) {
        receive(busFrame(0x20, 0x31, 11, {1}));
        Bytes shorter = busFrame(0x20, 0x31, 9, {1, 2, 3, 4, 5});
        shorter.resize(12);
        receive(shorter);
    }
    threadSleep(20);
    node.log().takeLines();
    stream.reset();
    EXPECT_THAT(node.log().takeLines(),
                testing::AllOf(hasLine("storeBuffer dropped packet (2 more since the last such line, and the count "
                                       "ends here)"),
                               hasLine("storeBuffer malformed l3Length (2 more since the last such line, and the "
                                       "count ends here)")));
}

// The controller drops what comes while all its buffers are full, and only flags it.
TEST_F(Streams, FramesThatTheLinkLostForWantOfABufferAreToldAsOtherDropsAre) {
    const auto stream = open(0x20, 0x31, 64 * 1024);
    const auto flood = [&](int frames) {
        // The reactor, which empties the buffers, is busy until all have arrived.
        node.onReactor([&] {
            for (int frame = 0; frame < frames; ++frame) {
                receive(busFrame(0x20, 0x31, 9, {1}));
            }
            threadSleep(20);
        });
        threadSleep(20);
    };
    flood(cal::hsbus::kBuffersPerQueue);
    EXPECT_EQ(fabric.dma.droppedFrames(), 0U);
    EXPECT_THAT(node.log().takeLines(), ElementsAre());

    flood(cal::hsbus::kBuffersPerQueue + 6);
    EXPECT_EQ(fabric.dma.droppedFrames(), 6U);
    const auto lost = testing::HasSubstr("frames lost for want of a receive buffer");
    EXPECT_THAT(node.log().takeLines(), ElementsAre(lost));
    // Within the second the next loss is only counted, and the first line after it tells it.
    flood(cal::hsbus::kBuffersPerQueue + 1);
    EXPECT_THAT(node.log().takeLines(), ElementsAre());
    threadSleep(1000);
    // A flag that was taken is gone.
    flood(cal::hsbus::kBuffersPerQueue);
    EXPECT_THAT(node.log().takeLines(), ElementsAre());
    flood(cal::hsbus::kBuffersPerQueue + 1);
    EXPECT_THAT(node.log().takeLines(), ElementsAre(testing::AllOf(lost, testing::HasSubstr("(and 1 more since"))));
    EXPECT_EQ(fabric.dma.droppedFrames(), 8U);
    EXPECT_EQ(readAll(*stream).size(), 5 * cal::hsbus::kBuffersPerQueue);
}

TEST_F(Streams, AReadNeverOverwritesWhatItsBufferHolds) {
    const auto stream = open(0x20, 0x31);
    receive(busFrame(0x20, 0x31, 9, Bytes(6, 1)));
    threadSleep(20);
    ByteRing ring = makeByteRing(10);
    ring.resize(5);
    EXPECT_THROW(stream->read(ring), streams::StreamBufException);
    EXPECT_THAT(readAll(*stream), ElementsAre(Bytes(6, 1)));
}

TEST_F(Streams, WhatIsQueuedBehindAFullFifoLeavesInTurnAndTheWriterIsTold) {
    const auto first = open(0x20, 0x31, 6);
    const auto second = open(0x21, 0x31);
    int wakeUps = 0;
    const auto listener = first->writeNotifier().setListener([&] { ++wakeUps; });
    fabric.dma.jam(std::chrono::milliseconds(100));
    for (std::uint8_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(write(*first, {i}));
        EXPECT_TRUE(write(*second, {static_cast<std::uint8_t>(10 + i)}));
    }
    EXPECT_FALSE(write(*first, {3}));
    first->writeNotifier().request();

    EXPECT_THAT(test::payloadsOf(sentWithin(200), 10),
                ElementsAre(Bytes{0}, Bytes{10}, Bytes{1}, Bytes{11}, Bytes{2}, Bytes{12}));
    EXPECT_EQ(wakeUps, 1);
    EXPECT_THROW(write(*second, Bytes(121)), streams::StreamBufException);
}

TEST_F(Streams, AConfiguredStreamWorksOnceItIsConnected) {
    struct Domain final : async::IAsyncDomain {
        explicit Domain(test::MuxNode& owner) : node(owner) {}
        mim::IMim& getMim() override { return node.mim(); }
        cc::syslog::ISyslog& getSyslog() override { return node.log().syslog(); }
        std::shared_ptr<cc::syslog::ILogger> getLogger() override { return node.logger(); }
        streams::StreamStore& getStreamStore() override { return node.streams; }
        test::MuxNode& node;
    } domain(node);

    for (const auto& [connect, header] : {std::pair{"true", "007e310004090401"}, {"0", "007e310004090001"}}) {
        const test::Arguments arguments{{"MuxStreamName", "hsbus7"}, {"FID", "32"},          {"DstFID", "49"},
                                        {"ProtocolID", "10"},        {"L3Connect", connect}, {"BufferSize", "-1"}};
        const auto made =
            streams::AsyncHsBusStreamFactory().create(domain, config::FactoryConfig("s", 0, "", arguments));
        auto& stream = dynamic_cast<AsyncHsBusStream&>(*made);
        EXPECT_THROW(write(stream, Bytes(4)), std::logic_error);
        stream.mConnectHandler();
        write(stream, Bytes(4));
        EXPECT_THAT(cc::toHex(sentWithin(1).at(0)), testing::StartsWith(header));
    }
    EXPECT_THAT([&] { node.openStream("other", {}); },
                test::throwsText<std::invalid_argument>("\"other\" was not found"));
}

}  // namespace
