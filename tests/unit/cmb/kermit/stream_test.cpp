/*
 * Drives Kermit streams over simulated wires and checks their answers, the PDUs they deliver and
 * the lines they log. Most tests use say(), which empties a wire, feeds it one packet, lets the
 * node settle and returns what the stream wrote. A transfer runs S, F, D, Z, B with sequences from
 * 0, so a test reaches a given state by stopping early. Packets on rx drive the receiving half,
 * those on tx answer the sending half. Logs are emptied just before the step under test, or
 * earlier output would count as its result.
 */
#include <algorithm>
#include <random>

#include "cmb/config/simple_configurator.h"
#include "tests/support/kermit_end.h"
#include "tests/unit/cmb/matchers.h"
#include "tests/unit/support/soak.h"

namespace cmb::streams {
namespace {

using test::kermitPacket;
using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

constexpr std::string_view kParameters = "~H @-#Y5~&?K+";
constexpr int kTimeoutMs = test::KermitWires::kTimeout.count();

cc::Bytes bytesOf(std::string_view text) {
    return {text.begin(), text.end()};
}

class KermitStream : public testing::Test {
protected:
    // The answers of the stream to one packet of a peer.
    std::vector<cc::Bytes> say(test::PduWire& wire, const cc::Bytes& packet) {
        // Whatever earlier steps left on the wire is thrown away first, so the result holds only
        // what was written for this packet. An empty result means that the stream stayed silent.
        wire.takeWritten();
        test::KermitWires::sendInChunks(wire, packet);
        test::settle();
        return wire.takeWritten();
    }

    // Leaves the receiver inside a file: S has sequence 0 and F has 1, so the next data packet
    // carries 2.
    void startReceiving() {
        say(end.rx, kermitPacket('S', 0, kParameters));
        say(end.rx, kermitPacket('F', 1, "streamfile"));
    }

    void receive(std::string_view content) { receive(end, content); }

    void receive(test::KermitEnd& receiver, std::string_view content) {
        for (const cc::Bytes& packet : {kermitPacket('S', 0, kParameters), kermitPacket('F', 1, "streamfile"),
                                        kermitPacket('D', 2, content), kermitPacket('Z', 3), kermitPacket('B', 4)}) {
            say(receiver.rx, packet);
        }
    }

    test::MimNode node;
    // Two is the number of PDUs the stream holds in each direction: a third write() returns false,
    // and a third transfer is refused while two wait to be read.
    test::KermitEnd end{node, 2};
};

TEST_F(KermitStream, DeliversEveryPduIntactInOrderAndOnceOverBadWires) {
    for (unsigned seed = 0; seed < (test::soaking() ? 200 : 4); ++seed) {
        std::mt19937 random(seed);
        std::array<std::vector<cc::Bytes>, 2> pdus;
        for (int i = 0; i < 60; ++i) {
            // Even i goes one way and odd i the other, 30 PDUs each. Every fifth has 4096 bytes,
            // so i = 0, 10, 20 are long on one side and i = 5, 15, 25 on the other; the rest have
            // 1 to 300.
            cc::Bytes& pdu = pdus[i % 2].emplace_back(i % 5 == 0 ? 4096 : 1 + random() % 300);
            // Every third PDU holds only zeros and ones, which gives runs of equal bytes and many
            // bytes of value 1, the one that starts a packet.
            std::ranges::generate(pdu, [&] { return static_cast<std::uint8_t>(i % 3 == 0 ? random() % 2 : random()); });
        }
        test::KermitEnd left(node);
        test::KermitEnd right(node);
        const auto spoil = [&](test::PduWire& from, test::PduWire& to) {
            from.onWritten = [&](cc::Bytes chunk) {
                // The chunks of long packets get off more lightly, or none of those would ever arrive.
                const auto fate = random() % (chunk.size() == test::KermitWires::kChunkSize ? 200 : 25);
                // Fate 0 flips one random bit; for any other fate the byte is XORed with 0 and
                // stays as it is. Fate 1 loses the chunk and fate 2 doubles it, so a short chunk
                // meets each of these once in 25 times and a full one once in 200.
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
    // The sender repeats D 2 as if the acknowledgement had been lost. It gets Y 2 again, but the
    // data must not be stored twice, which the last check of the test shows.
    EXPECT_THAT(say(end.rx, kermitPacket('D', 2, "once")), ElementsAre(kermitPacket('Y', 2)));
    say(end.rx, kermitPacket('Z', 3));
    // The first B ends the transfer, yet each repeat still gets Y 4. Otherwise a sender that
    // missed the last acknowledgement would repeat until it gave up.
    for (int i = 0; i < 3; ++i) {
        EXPECT_THAT(say(end.rx, kermitPacket('B', 4)), ElementsAre(kermitPacket('Y', 4)));
    }
    receive("next");
    EXPECT_THAT(end.readAll(), ElementsAre(bytesOf("once"), bytesOf("next")));
}

TEST_F(KermitStream, SendsThePduAgainFromItsStartWhenThePeerIsOutOfSync) {
    end.write(cc::asBytes("first"));
    end.write(cc::asBytes("second"));
    // Each round interrupts the sender one step later: lastAck 0 acknowledges only S, 1 also F, 2
    // also the data and 3 also Z, which leaves B pending. After each E packet it must begin again
    // with S 0.
    for (int lastAck = 0; lastAck <= 3; ++lastAck) {
        for (int sequence = 0; sequence <= lastAck; ++sequence) {
            say(end.tx, kermitPacket('Y', sequence, sequence == 0 ? kParameters : ""));
        }
        EXPECT_THAT(say(end.tx, kermitPacket('E', 0, "1 kermit Tx and Rx out of sync")),
                    ElementsAre(kermitPacket('S', 0, kParameters)));
    }
    test::KermitEnd peer(node);
    // The last S 0 was written before a peer was joined, so the transfer goes on with its repeat
    // after a timeout, and two timeouts leave room for that.
    node.onReactor([&] { peer.joinWith(end); });
    threadSleep(2 * kTimeoutMs);
    EXPECT_THAT(peer.readAll(), ElementsAre(bytesOf("first"), bytesOf("second")));
}

// A sender of our own, written from the protocol's description: normal packets only, with the CRC-16 of Kermit
// (reflected polynomial 0x1021, initial value 0) in three characters.
cc::Bytes peerPacket(char type, int sequence, std::string_view data = {}) {
    const auto toChar = [](unsigned value) { return static_cast<std::uint8_t>(value + 32); };
    // The length counts what follows it: sequence, type, data and three check characters, hence
    // the 5. For one byte of data it is 6, sent as '&'. A normal packet ends at length 94, so data
    // may have at most 89 bytes.
    cc::Bytes packet{toChar(static_cast<unsigned>(data.size()) + 5), toChar(static_cast<unsigned>(sequence)),
                     static_cast<std::uint8_t>(type)};
    packet.insert(packet.end(), data.begin(), data.end());
    // The CRC covers everything from the length to the last data byte, so the leading 1 and the
    // closing carriage return are added only after it is computed.
    unsigned crc = 0;
    for (const std::uint8_t byte : packet) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) {
            // The lowest bit goes first, so the register shifts right and uses 0x8408, which is
            // 0x1021 with its 16 bits mirrored.
            crc = (crc & 1) != 0 ? (crc >> 1) ^ 0x8408 : crc >> 1;
        }
    }
    // The 16 bits are split into 4, 6 and 6, highest first, so that each part fits a printable
    // character. A CRC of 0xABCD gives 10, 47 and 13, sent as '*', 'O' and '-'.
    packet.push_back(toChar((crc >> 12) & 0x0F));
    packet.push_back(toChar((crc >> 6) & 0x3F));
    packet.push_back(toChar(crc & 0x3F));
    packet.insert(packet.begin(), 1);
    packet.push_back('\r');
    return packet;
}

// A receiver that a sender left in any state takes a Send-Init with sequence 0 as the start of a new transfer: a host
// that comes after one that vanished is answered at once, and only its frame arrives.
TEST_F(KermitStream, StartsANewTransferAtASendInitFromASenderThatStartsAgainInEveryState) {
    const std::vector<cc::Bytes> script{peerPacket('S', 0, kParameters), peerPacket('F', 1, "streamfile"),
                                        peerPacket('D', 2, "aban"), peerPacket('D', 3, "doned"), peerPacket('Z', 4)};
    // The bound is inclusive: sent = 0 leaves a fresh receiver and sent = 5 plays the whole
    // script. The script stops at Z, without a B, so its data never becomes a finished PDU.
    for (std::size_t sent = 0; sent <= script.size(); ++sent) {
        test::KermitEnd receiver(node, 2);
        for (std::size_t i = 0; i < sent; ++i) {
            say(receiver.rx, script[i]);
        }
        node.log().takeLines();
        EXPECT_THAT(say(receiver.rx, peerPacket('S', 0, kParameters)), ElementsAre(peerPacket('Y', 0, kParameters)))
            << sent;
        const auto lines = node.log().takeLines();
        EXPECT_EQ(std::ranges::any_of(
                      lines, [](const std::string& line) { return line.find("started again") != std::string::npos; }),
                  sent > 0)
            << sent;
        EXPECT_THAT(say(receiver.rx, peerPacket('F', 1, "streamfile")), ElementsAre(peerPacket('Y', 1, "streamfile")));
        for (const cc::Bytes& packet : {peerPacket('D', 2, "whole"), peerPacket('Z', 3), peerPacket('B', 4)}) {
            EXPECT_EQ(say(receiver.rx, packet).size(), 1U);
        }
        EXPECT_THAT(receiver.readAll(), ElementsAre(bytesOf("whole"))) << sent;
    }
}

cc::Bytes damaged(cc::Bytes packet) {
    // The last byte is the carriage return and the one before it the last check character.
    // Flipping its low bit keeps framing and length intact, so only the CRC is wrong.
    packet[packet.size() - 2] ^= 1;
    return packet;
}

// A listening stream gives way to the next peer once the user has not heard from the one it holds: only packets that
// move a transfer on count, or a peer could hold it with bytes of any kind.
TEST_F(KermitStream, TellsTheLowerStreamsOfEachPacketThatMovesATransferOnAndOfNothingElse) {
    const cc::Bytes start = peerPacket('S', 0, kParameters);
    const cc::Bytes name = peerPacket('F', 1, "streamfile");
    struct Case {
        const char* name;
        std::vector<cc::Bytes> packets;
        unsigned heard;
    };
    // The number says how many packets of a case count as progress. With three Send-Inits only the
    // first counts, which gives 1; with the repeated name S and the first F count and the second F
    // does not, which gives 2.
    const std::vector<Case> cases{
        {"a transfer", {start, name, peerPacket('D', 2, "x"), peerPacket('Z', 3), peerPacket('B', 4)}, 5},
        {"bytes that are no packet", {bytesOf("garbage-not-kermit\r")}, 0},
        {"a Send-Init that starts again", {start, start, start}, 1},
        {"a damaged packet", {start, damaged(name)}, 1},
        {"a repeated packet", {start, name, name}, 2},
        {"a packet out of sequence", {start, peerPacket('D', 3, "x")}, 1},
        {"a packet that the state does not take", {start, peerPacket('D', 1, "x")}, 1},
        {"an E packet", {start, peerPacket('E', 1, "stopped")}, 1},
        {"an acknowledgement, as if of the peer's own", {peerPacket('Y', 0)}, 0},
    };
    for (const Case& c : cases) {
        test::KermitEnd receiver(node, 2);
        for (const cc::Bytes& packet : c.packets) {
            say(receiver.rx, packet);
        }
        EXPECT_EQ(receiver.rx.heard, c.heard) << c.name;
        EXPECT_EQ(receiver.tx.heard, c.heard) << c.name;
    }
}

TEST_F(KermitStream, MeetsANewPeerOfTheLowerStreamWithAFreshReceiverAndDropsWhatTheLastOneLeft) {
    test::KermitEnd receiver(node, 2);
    say(receiver.rx, peerPacket('S', 0, kParameters));
    say(receiver.rx, peerPacket('F', 1, "streamfile"));
    say(receiver.rx, peerPacket('D', 2, "the last peer's"));
    ++receiver.rx.peer;
    ++receiver.tx.peer;
    node.log().takeLines();
    EXPECT_THAT(say(receiver.rx, peerPacket('S', 0, kParameters)), ElementsAre(peerPacket('Y', 0, kParameters)));
    // This S meets a receiver that was made anew for the new peer, so there is nothing to start
    // again and no such line may appear.
    EXPECT_THAT(node.log().takeLines(), Not(Contains(HasSubstr("started again"))));
    for (const cc::Bytes& packet :
         {peerPacket('F', 1, "streamfile"), peerPacket('D', 2, "whole"), peerPacket('Z', 3), peerPacket('B', 4)}) {
        EXPECT_EQ(say(receiver.rx, packet).size(), 1U);
    }
    EXPECT_THAT(receiver.readAll(), ElementsAre(bytesOf("whole")));
}

// What the receiver is sent in the middle of a file, its answer, and the text with which the transfer ends.
TEST_F(KermitStream, SaysWhatFailedWhenItDropsATransfer) {
    struct Case {
        const char* name;
        std::vector<cc::Bytes> packets;
        cc::Bytes answer;
        const char* failure;
    };
    // After S 0, F 1 and D 2 the receiver waits for sequence 3, so all 34 packets are out of
    // order. The last of them must be answered with E.
    const std::vector<cc::Bytes> outOfOrder(34, peerPacket('D', 9, "late"));
    // Each decodes to 29 runs of 94 bytes, so the second passes the largest frame.
    std::string runs;
    for (int run = 0; run < 29; ++run) {
        // Two fields of 2726 bytes after the 9 of "abandoned" make 5461, while PDUs of 4096 bytes
        // are still taken.
        runs += "~~x";
    }
    const std::vector<Case> cases{
        {"a type that does not belong",
         {peerPacket('B', 3)},
         peerPacket('E', 0, "Unexpected packet type"),
         "KermitRx sent E packet: Unexpected packet type"},
        {"a sequence out of order past the limit", outOfOrder, peerPacket('E', 0, "1 kermit Tx and Rx out of sync"),
         "KermitRx sent E packet: 1 kermit Tx and Rx out of sync"},
        {"the sender's error", {peerPacket('E', 0, "stopped")}, {}, "KermitRx received E packet: stopped"},
        {"more than a frame",
         {peerPacket('D', 3, runs), peerPacket('D', 4, runs)},
         peerPacket('E', 0, "Error writing data"),
         "kermit KermitIOAdapterRx::writeFile - exceeded PDU limit"},
    };
    for (const Case& each : cases) {
        test::KermitEnd receiver(node, 2);
        for (const cc::Bytes& packet :
             {peerPacket('S', 0, kParameters), peerPacket('F', 1, "streamfile"), peerPacket('D', 2, "abandoned")}) {
            say(receiver.rx, packet);
        }
        node.log().takeLines();
        std::vector<cc::Bytes> answers;
        for (const cc::Bytes& packet : each.packets) {
            // Each round replaces the answers, so only those to the last packet are compared. An
            // empty expected answer means silence, as after the sender's own E packet.
            answers = say(receiver.rx, packet);
        }
        EXPECT_EQ(answers.empty() ? cc::Bytes{} : answers.back(), each.answer) << each.name;
        EXPECT_THAT(node.log().takeLines(), test::hasLine(std::string("mKermitRx->run() throws: ") + each.failure))
            << each.name;
        receive(receiver, "whole");
        EXPECT_THAT(receiver.readAll(), ElementsAre(bytesOf("whole"))) << each.name;
    }
}

TEST_F(KermitStream, GivesUpAtTheEleventhTimeoutAndGoesOnWithTheNextPdu) {
    EXPECT_TRUE(end.write(cc::asBytes("lost")));
    EXPECT_TRUE(end.write(cc::asBytes("next")));
    EXPECT_FALSE(end.write(cc::asBytes("no room")));
    // At ten and a half timeouts the first packet and ten repeats have been written, eleven in
    // all. The eleventh timeout, which the next sleep passes, brings the failure instead of
    // another repeat.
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
    // Nothing is being sent, so no answer is due. Twenty timeouts are well past the eleven after
    // which a sender gives up, and still no failure may be counted.
    threadSleep(20 * kTimeoutMs);
    EXPECT_EQ(end.failures, 0);
}

// A stream ends when its peer goes or another takes its place, and it tells the drops that no line has counted.
TEST_F(KermitStream, TellsAtItsEndTheDropsOfWhatCameThatNoLineHasCounted) {
    auto receiver = std::make_unique<test::KermitEnd>(node, 2);
    // Each chunk begins a packet and never ends it, so the second and the third find one already
    // begun. Of these two drops the first is logged at once and the other is only counted.
    for (const char* chunk : {"\1unfinished", "\1again", "\1and again"}) {
        say(receiver->rx, bytesOf(chunk));
    }
    EXPECT_THAT(node.log().takeLines(), ElementsAre(HasSubstr("found second kermit SOH")));
    receiver.reset();
    EXPECT_THAT(
        node.log().takeLines(),
        Contains(testing::AllOf(HasSubstr("found second kermit SOH"),
                                testing::EndsWith("(1 more since the last such line, and the count ends here)"))));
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
    // The field decodes to 43 times 94 plus 55 bytes ('W' is 87, less 32), 4097 in all, one more
    // than the longest PDU that the first test delivers. The refusal is looked for in the answer
    // to Z.
    say(end.rx, kermitPacket('D', 2, runs(43) + "~Wx"));
    EXPECT_THAT(say(end.rx, kermitPacket('Z', 3)), ElementsAre(kermitPacket('E', 0, "Error writing data")));

    // Two unread PDUs fill the receiver, so the third transfer is refused at its data packet, and
    // the first two must survive that.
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
    // The failed attempt must leave both streams in the store, because the next one uses the same
    // entries without a refill. Once a stream is made it has taken them, and the store is empty.
    EXPECT_THAT([&] { make("0"); }, test::throwsText<std::invalid_argument>("MaxQueueSize = 0"));
    const auto stream = make("1");
    stream->mConnectHandler();
    EXPECT_THAT(domain.store, IsEmpty());
    EXPECT_THAT(say(wires.rx, kermitPacket('S', 0, kParameters)), ElementsAre(kermitPacket('Y', 0, kParameters)));
}

}  // namespace
}  // namespace cmb::streams
