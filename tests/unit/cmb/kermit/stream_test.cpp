#include <random>

#include "cmb/config/simple_configurator.h"
#include "tests/support/kermit_end.h"
#include "tests/unit/cmb/matchers.h"
#include "tests/unit/support/soak.h"

namespace cmb::streams {
namespace {

using test::kermitPacket;
using testing::ElementsAre;
using testing::IsEmpty;

constexpr std::string_view kParameters = "~H @-#Y5~&?K+";
constexpr int kTimeoutMs = test::KermitWires::kTimeout.count();

cc::Bytes bytesOf(std::string_view text) {
    return {text.begin(), text.end()};
}

class KermitStream : public testing::Test {
protected:
    // The answers of the stream to one packet of a peer.
    std::vector<cc::Bytes> say(test::PduWire& wire, const cc::Bytes& packet) {
        wire.takeWritten();
        test::KermitWires::sendInChunks(wire, packet);
        test::settle();
        return wire.takeWritten();
    }

    void startReceiving() {
        say(end.rx, kermitPacket('S', 0, kParameters));
        say(end.rx, kermitPacket('F', 1, "streamfile"));
    }

    void receive(std::string_view content) {
        startReceiving();
        say(end.rx, kermitPacket('D', 2, content));
        say(end.rx, kermitPacket('Z', 3));
        say(end.rx, kermitPacket('B', 4));
    }

    test::MimNode node;
    test::KermitEnd end{node, 2};
};

TEST_F(KermitStream, DeliversEveryPduIntactInOrderAndOnceOverBadWires) {
    for (unsigned seed = 0; seed < (test::soaking() ? 200 : 4); ++seed) {
        std::mt19937 random(seed);
        std::array<std::vector<cc::Bytes>, 2> pdus;
        for (int i = 0; i < 60; ++i) {
            cc::Bytes& pdu = pdus[i % 2].emplace_back(i % 5 == 0 ? 4096 : 1 + random() % 300);
            std::ranges::generate(pdu, [&] { return static_cast<std::uint8_t>(i % 3 == 0 ? random() % 2 : random()); });
        }
        test::KermitEnd left(node);
        test::KermitEnd right(node);
        const auto spoil = [&](test::PduWire& from, test::PduWire& to) {
            from.onWritten = [&](cc::Bytes chunk) {
                // The chunks of long packets get off more lightly, or none of those would ever arrive.
                const auto fate = random() % (chunk.size() == test::KermitWires::kChunkSize ? 200 : 25);
                chunk[random() % chunk.size()] ^= static_cast<std::uint8_t>(fate == 0 ? 1 << random() % 8 : 0);
                for (int copies = fate == 1 ? 0 : fate == 2 ? 2 : 1; copies > 0; --copies) {
                    to.send(chunk);
                }
            };
        };
        spoil(left.tx, right.rx);
        spoil(right.rx, left.tx);
        spoil(right.tx, left.rx);
        spoil(left.rx, right.tx);
        for (std::size_t i = 0; i < pdus[0].size(); ++i) {
            left.write(pdus[0][i]);
            right.write(pdus[1][i]);
        }
        threadSleep(120000);
        EXPECT_TRUE(right.readAll() == pdus[0]) << "seed " << seed;
        EXPECT_TRUE(left.readAll() == pdus[1]) << "seed " << seed;
        EXPECT_EQ(left.failures + right.failures, 0);
    }
}

TEST_F(KermitStream, RepeatsALostAcknowledgementEvenAfterANakOrTheEnd) {
    startReceiving();
    say(end.rx, kermitPacket('D', 2, "once"));
    EXPECT_THAT(say(end.rx, bytesOf("\1)\"Dodd!!!!\r")), ElementsAre(kermitPacket('N', 3)));
    EXPECT_THAT(say(end.rx, kermitPacket('D', 2, "once")), ElementsAre(kermitPacket('Y', 2)));
    say(end.rx, kermitPacket('Z', 3));
    for (int i = 0; i < 3; ++i) {
        EXPECT_THAT(say(end.rx, kermitPacket('B', 4)), ElementsAre(kermitPacket('Y', 4)));
    }
    receive("next");
    EXPECT_THAT(end.readAll(), ElementsAre(bytesOf("once"), bytesOf("next")));
}

TEST_F(KermitStream, SendsThePduAgainFromItsStartWhenThePeerIsOutOfSync) {
    end.write(cc::asBytes("first"));
    end.write(cc::asBytes("second"));
    for (int lastAck = 0; lastAck <= 3; ++lastAck) {
        for (int sequence = 0; sequence <= lastAck; ++sequence) {
            say(end.tx, kermitPacket('Y', sequence, sequence == 0 ? kParameters : ""));
        }
        EXPECT_THAT(say(end.tx, kermitPacket('E', 0, "1 kermit Tx and Rx out of sync")),
                    ElementsAre(kermitPacket('S', 0, kParameters)));
    }
    test::KermitEnd peer(node);
    node.onReactor([&] { peer.joinWith(end); });
    threadSleep(2 * kTimeoutMs);
    EXPECT_THAT(peer.readAll(), ElementsAre(bytesOf("first"), bytesOf("second")));
}

TEST_F(KermitStream, DropsAnAbandonedTransferAndMakesTheSenderStartAgain) {
    startReceiving();
    say(end.rx, kermitPacket('D', 2, "abandoned"));
    for (int naks = 0; naks < 33; ++naks) {
        ASSERT_THAT(say(end.rx, kermitPacket('S', 0, kParameters)), ElementsAre(kermitPacket('N', 3)));
    }
    EXPECT_THAT(say(end.rx, kermitPacket('S', 0, kParameters)),
                ElementsAre(kermitPacket('E', 0, "1 kermit Tx and Rx out of sync")));
    receive("whole");
    EXPECT_THAT(end.readAll(), ElementsAre(bytesOf("whole")));
}

TEST_F(KermitStream, GivesUpAtTheEleventhTimeoutAndGoesOnWithTheNextPdu) {
    EXPECT_TRUE(end.write(cc::asBytes("lost")));
    EXPECT_TRUE(end.write(cc::asBytes("next")));
    EXPECT_FALSE(end.write(cc::asBytes("no room")));
    threadSleep(21 * kTimeoutMs / 2);
    EXPECT_EQ(end.tx.takeWritten().size(), 11);
    EXPECT_EQ(end.failures, 0);
    threadSleep(kTimeoutMs);
    EXPECT_EQ(end.failures, 1);

    test::KermitEnd peer(node);
    node.onReactor([&] { peer.joinWith(end); });
    threadSleep(2 * kTimeoutMs);
    EXPECT_THAT(peer.readAll(), ElementsAre(bytesOf("next")));
}

TEST_F(KermitStream, DoesNotTakeNoiseBetweenTransfersForADeadPeer) {
    say(end.tx, bytesOf("\1unfinished"));
    say(end.tx, bytesOf("\1% Zbad\r"));
    threadSleep(20 * kTimeoutMs);
    EXPECT_EQ(end.failures, 0);
}

TEST_F(KermitStream, RefusesWhatItCannotHold) {
    const auto runs = [](int count) {
        std::string field;
        for (; count > 0; --count) {
            field += "~~x";
        }
        return field;
    };
    say(end.rx, kermitPacket('S', 0, kParameters));
    EXPECT_THAT(say(end.rx, kermitPacket('F', 1, runs(11))), ElementsAre(kermitPacket('E', 0, "Filename error")));

    startReceiving();
    say(end.rx, kermitPacket('D', 2, runs(43) + "~Wx"));
    EXPECT_THAT(say(end.rx, kermitPacket('Z', 3)), ElementsAre(kermitPacket('E', 0, "Error writing data")));

    receive("one");
    receive("two");
    startReceiving();
    EXPECT_THAT(say(end.rx, kermitPacket('D', 2, "three")),
                ElementsAre(kermitPacket('E', 0, "File refused or can't be opened")));
    EXPECT_THAT(end.readAll(), ElementsAre(bytesOf("one"), bytesOf("two")));
}

TEST_F(KermitStream, IsMadeFromAConfiguration) {
    struct Domain final : async::IAsyncDomain {
        explicit Domain(test::MimNode& owner) : node(owner) {}
        mim::IMim& getMim() override { return node.mim(); }
        cc::syslog::ISyslog& getSyslog() override { return node.log().syslog(); }
        std::shared_ptr<cc::syslog::ILogger> getLogger() override { return node.logger(); }
        StreamStore& getStreamStore() override { return store; }
        test::MimNode& node;
        StreamStore store;
    } domain(node);
    test::KermitWires wires;
    domain.store["in"] = wires.rx.open(node.mim());
    domain.store["out"] = wires.tx.open(node.mim());
    const auto make = [&](const char* queueSize) {
        return AsyncKermitStreamFactory().create(
            domain,
            config::SimpleConfigurator::ArgumentElement(
                "k", 0, "",
                {{"RxStream", "in"}, {"TxStream", "out"}, {"MaxQueueSize", queueSize}, {"ReceiveTimeoutMs", "50"}}));
    };
    EXPECT_THAT([&] { make("0"); }, test::throwsText<std::invalid_argument>("MaxQueueSize = 0"));
    const auto stream = make("1");
    stream->mConnectHandler();
    EXPECT_THAT(domain.store, IsEmpty());
    EXPECT_THAT(say(wires.rx, kermitPacket('S', 0, kParameters)), ElementsAre(kermitPacket('Y', 0, kParameters)));
}

}  // namespace
}  // namespace cmb::streams
