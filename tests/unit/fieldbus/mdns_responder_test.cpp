// The responder's manners on a shared link. That others can read its messages is shown on the virtual board.
#include <gmock/gmock.h>

#include <deque>

#include "fieldbus/tl/tcpip/mdns/message_writer.h"
#include "fieldbus/tl/tcpip/mdns/responder.h"

namespace fieldbus::tl::tcpip::mdns {
namespace {

using namespace std::chrono_literals;
using common::util::ipv4;
using testing::ElementsAre;
using testing::IsEmpty;

constexpr Endpoint kAsker{ipv4(169, 254, 9, 9), 5353};

Name nameOf(std::string_view dotted) {
    Name name;
    EXPECT_TRUE(name.addLabels(dotted));
    return name;
}

struct Datagram {
    cc::Bytes bytes;
    Endpoint from;
    Endpoint to;

    [[nodiscard]] std::vector<Record> answers() const {
        std::vector<Record> records;
        Message::decode(bytes)->forEachRecord(Message::Section::Answers,
                                              [&](const Record& r) { records.push_back(r); });
        return records;
    }
};

class MdnsResponder : public testing::Test {
protected:
    struct Host {
        Host(std::uint8_t number, std::deque<Datagram>& wire)
            : self{ipv4(169, 254, 1, number), 5353},
              responder(directory, "X0", 1, [this, &wire](cc::ByteView message, Endpoint to) {
                  wire.push_back({{message.begin(), message.end()}, self, to});
              }) {
            directory.hostName = "card";
            directory.add(cc::asBytes("\3v=1"), "Card", "_ludrin._tcp", 2020);
        }

        Endpoint self;
        Directory directory;
        Responder responder;
    };

    Host& addHost() {
        Host& host = hosts.emplace_back(static_cast<std::uint8_t>(hosts.size() + 1), wire);
        host.responder.start(host.self.address, now);
        return host;
    }

    // Answers what was sent meanwhile. Every host hears all of it, its own messages too.
    std::vector<Datagram> run(Responder::Time duration) {
        std::vector<Datagram> sent;
        for (const auto end = now + duration; now < end; now += 10ms) {
            for (Host& host : hosts) {
                host.responder.poll(now);
            }
            for (; !wire.empty(); wire.pop_front()) {
                sent.push_back(wire.front());
                hear(sent.back().bytes, sent.back().from);
            }
        }
        return sent;
    }

    void hear(cc::ByteView message, Endpoint from) {
        for (Host& host : hosts) {
            host.responder.receive(message, from, now);
        }
    }

    std::vector<Datagram> ask(const Question& question, const std::vector<Record>& known = {}, Endpoint from = kAsker) {
        MessageWriter query(0x1234, 0);
        query.add(&Header::questions, question);
        for (const Record& record : known) {
            query.add(&Header::answers, record);
        }
        hear(query.finish(), from);
        return run(1500ms);
    }

    std::vector<std::uint32_t> whoAnswers(std::string_view name) {
        std::vector<std::uint32_t> lastBytes;
        for (const Datagram& answer : ask({nameOf(name)})) {
            lastBytes.push_back(answer.from.address >> 24U);
        }
        return lastBytes;
    }

    Responder::Time now{};
    std::deque<Datagram> wire;
    std::deque<Host> hosts;
};

TEST_F(MdnsResponder, ProbesThriceForBothNamesAnnouncesTwiceAndSaysGoodbye) {
    Host& host = addHost();
    std::vector<std::size_t> answerCounts;
    for (const Datagram& datagram : run(10s)) {
        answerCounts.push_back(datagram.answers().size());
    }
    EXPECT_THAT(answerCounts, ElementsAre(0, 0, 0, 0, 0, 0, 5, 5));

    host.responder.withdraw(Zone::announced());
    EXPECT_THAT(run(10ms).at(0).answers(), testing::Each(testing::Field(&Record::ttlSeconds, 0)));
}

TEST_F(MdnsResponder, ALatecomerTakesOtherNames) {
    addHost();
    run(5s);
    addHost();
    run(10s);
    EXPECT_THAT(whoAnswers("CARD.local"), ElementsAre(1));
    EXPECT_THAT(whoAnswers("Card._ludrin._tcp.local"), ElementsAre(1));
    EXPECT_THAT(whoAnswers("card-2.local"), ElementsAre(2));
    EXPECT_THAT(whoAnswers("Card (2)._ludrin._tcp.local"), ElementsAre(2));
}

TEST_F(MdnsResponder, OfTwoThatStartTogetherTheHigherAddressKeepsTheName) {
    addHost();
    addHost();
    run(15s);
    EXPECT_THAT(whoAnswers("card.local"), ElementsAre(2));
    EXPECT_THAT(whoAnswers("card-2.local"), ElementsAre(1));
    EXPECT_THAT(whoAnswers("Card._ludrin._tcp.local"), testing::SizeIs(1));
    EXPECT_THAT(whoAnswers("Card (2)._ludrin._tcp.local"), testing::SizeIs(1));
}

TEST_F(MdnsResponder, KeepsQuietAboutWhatTheAskerKnowsAndDoesNotFloodTheLink) {
    addHost();
    run(5s);
    const Question browse{nameOf("_ludrin._tcp.local"), Type::Ptr};
    Record known = ask(browse).at(0).answers().at(0);
    EXPECT_THAT(ask(browse, {known}), IsEmpty());
    known.ttlSeconds = 100;
    EXPECT_EQ(ask(browse, {known}).size(), 1U) << "the asker's copy is about to expire";
    EXPECT_THAT(ask({nameOf("_http._tcp.local"), Type::Ptr}), IsEmpty());

    MessageWriter query(0, 0);
    query.add(&Header::questions, browse);
    std::size_t answers = 0;
    for (int i = 0; i < 100; ++i) {
        hear(query.finish(), kAsker);
        answers += run(30ms).size();
    }
    EXPECT_EQ(answers, 3U);
}

TEST_F(MdnsResponder, AnswersDirectlyWhenAskedToAndDeniesOtherAddressTypes) {
    addHost();
    run(5s);
    EXPECT_EQ(ask({nameOf("card.local"), Type::A, kClassInternet, true}).at(0).to, kAsker);
    EXPECT_EQ(ask({nameOf("card.local"), static_cast<Type>(28)}).at(0).answers().at(0).type, Type::Nsec);

    const Endpoint resolver{kAsker.address, 40000};
    const Datagram reply = ask({nameOf("card.local"), Type::A}, {}, resolver).at(0);
    EXPECT_EQ(reply.to, resolver);
    EXPECT_EQ(Message::decode(reply.bytes)->header().id, 0x1234);
    EXPECT_EQ(reply.answers().at(0).ttlSeconds, 10U);
    EXPECT_THAT(reply.answers().at(0).data, ElementsAre(169, 254, 1, 1));
}

TEST(MdnsDirectory, RefusesWhatCannotBeAnnounced) {
    Directory directory;
    const auto errorOf = [&](const std::string& type, int port = 1, std::size_t txtSize = 0) {
        errno = -1;
        return directory.add(cc::Bytes(txtSize), "", type, port) != nullptr ? 0 : errno;
    };
    EXPECT_EQ(errorOf("_a._tcp"), ENXIO);
    directory.hostName = "card";
    EXPECT_EQ(errorOf("_a._tcp", 1, 500), 0);
    EXPECT_EQ(errorOf("_A._tcp"), EINVAL);
    EXPECT_EQ(errorOf("_b._tcp", 0), EINVAL);
    EXPECT_EQ(errorOf("_b._tcp", 1, 501), EINVAL);
    EXPECT_EQ(errorOf(std::string(64, 'b') + "._tcp"), EINVAL);
    EXPECT_EQ(errorOf("_bb.tcp"), Directory::kUnknownProtocol);
    EXPECT_EQ(errorOf("_b._udp") + errorOf("_c._udp") + errorOf("_d._udp"), 0);
    EXPECT_NE(errorOf("_e._udp"), 0);
}

}  // namespace
}  // namespace fieldbus::tl::tcpip::mdns
