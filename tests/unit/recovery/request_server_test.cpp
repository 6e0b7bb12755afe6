#include "recovery/ludrin_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <ostream>

#include "cc/bytes.h"
#include "fieldbus/tl/tcpip/sockets/sockets.h"
#include "recovery/ludrin_generated.h"
#include "recovery/request_deadline.h"
#include "soc/global_timer.h"
#include "tests/unit/support/looped_network.h"
#include "tests/unit/support/update_board.h"

namespace tovra {
namespace {

namespace sockets = fieldbus::tl::tcpip::sockets;
using fieldbus::tl::ludrin::LudrinReply;
using fieldbus::tl::ludrin::ReplyStatus;
using std::chrono::seconds;

constexpr fieldbus::tl::tcpip::Endpoint kServer{test::LoopedNetwork::kAddress, 2020};
constexpr std::uint32_t kLargestMessage = 0x4800;
// Longer than the server lets a client keep silent.
constexpr auto kPatience = seconds(120);

// The size prefix in front of the message, as a client sends it.
cc::Bytes framed(const cc::Bytes& message, std::uint32_t length) {
    cc::Bytes frame(4);
    cc::storeLe(cc::ByteSpan(frame), length);
    frame.insert(frame.end(), message.begin(), message.end());
    return frame;
}

cc::Bytes framed(const cc::Bytes& message) {
    return framed(message, static_cast<std::uint32_t>(message.size()));
}

// A request without items, which the server answers with its number.
cc::Bytes request(std::uint32_t id) {
    flatbuffers::FlatBufferBuilder builder;
    const std::vector<flatbuffers::Offset<fieldbus::tl::ludrin::RequestItem>> items;
    builder.Finish(fieldbus::tl::ludrin::CreateLudrinRequestDirect(builder, id, &items));
    return {builder.GetBufferPointer(), builder.GetBufferPointer() + builder.GetSize()};
}

// One end of a connection to the server, which it closes.
class Client {
public:
    Client() : mSocket(sockets::socket(sockets::Type::Stream)) { EXPECT_EQ(sockets::connect(mSocket, kServer), 0); }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;
    ~Client() { close(); }

    void send(const cc::Bytes& bytes) const {
        const int sent = sockets::send(mSocket, bytes);
        EXPECT_EQ(sent, static_cast<int>(bytes.size())) << std::strerror(errno);
    }

    // Nothing once the server has hung up. A server that keeps silent for longer than it may fails the test.
    std::optional<cc::Bytes> receive(std::size_t size) const {
        cc::Bytes bytes(size);
        for (cc::ByteSpan rest(bytes); !rest.empty();) {
            const int count = sockets::recv(mSocket, rest, kPatience);
            if (count < 0 && errno == EAGAIN) {
                ADD_FAILURE() << "the server neither answered nor hung up";
            }
            if (count <= 0) {
                return std::nullopt;
            }
            rest = rest.subspan(count);
        }
        return bytes;
    }

    // The next reply as {id, status}, or nothing once the server has hung up.
    std::optional<std::pair<std::uint32_t, ReplyStatus>> reply() const {
        const auto prefix = receive(4);
        if (!prefix) {
            return std::nullopt;
        }
        const auto body = receive(cc::loadLe<std::uint32_t>(*prefix));
        if (!body) {
            return std::nullopt;
        }
        flatbuffers::Verifier verifier(body->data(), body->size());
        EXPECT_TRUE(verifier.VerifyBuffer<LudrinReply>(nullptr));
        const auto& root = *flatbuffers::GetRoot<LudrinReply>(body->data());
        return std::pair{root.id(), root.status()};
    }

    // Until the server has taken in all that was sent, so that the next piece comes in a segment of its own.
    void awaitDelivery() const { EXPECT_EQ(sockets::awaitDelivery(mSocket, seconds(1)), 0); }

    [[nodiscard]] bool wasHungUp() const { return !receive(1); }

    // Waits for at most `time`. The server sends nothing unasked, so any byte fails the test.
    [[nodiscard]] bool hungUpWithin(seconds time) const {
        if (time == seconds(0)) {
            return false;
        }
        std::uint8_t byte = 0;
        const int count = sockets::recv(mSocket, cc::ByteSpan(&byte, 1), time);
        EXPECT_LE(count, 0) << "a byte that nobody asked for";
        return count == 0 || (count < 0 && errno != EAGAIN);
    }

    void close() {
        if (mSocket > 0) {
            sockets::close(std::exchange(mSocket, 0));
        }
    }

private:
    int mSocket;
};

// The request server on the board's own address, run by a task of its own from the construction on.
class RequestServer : public testing::Test {
protected:
    RequestServer() {
        network.start();
        EXPECT_TRUE(openLudrinSocket(listener));
        EXPECT_EQ(semaphoreCreate(&mEnded, 0, "server ended"), OsResult::Ok);
        mServer.emplace([this] {
            outcome = processLudrinData(listener, board.status);
            endedAt = soc::uptime();
            semaphoreSignal(mEnded);
        });
    }

    ~RequestServer() override {
        listener.close();
        mServer.reset();
        semaphoreDelete(mEnded);
    }

    // Returns when the server has ended by itself, which it must within 400 s; it then has closed its socket.
    ServerOutcome result() {
        if (semaphoreWait(mEnded, kServerPatienceMs) != OsResult::Ok) {
            ADD_FAILURE() << "the server did not time out";
        }
        EXPECT_FALSE(listener);
        listener.close();
        mServer.reset();
        return outcome;
    }

    test::UpdateBoard board;
    test::LoopedNetwork network{board.volumes.machine()};
    OwnedSocket listener{"closing ludrin socket failed with error %d\r\n"};
    ServerOutcome outcome;
    std::chrono::microseconds endedAt{};

private:
    static constexpr std::uint32_t kServerPatienceMs = 400'000;

    SemaphoreHandle mEnded = nullptr;
    std::optional<test::Thread> mServer;
};

constexpr auto kAnswered = std::pair{77U, ReplyStatus::Answered};

TEST_F(RequestServer, AssemblesEachMessageAndRefusesALengthAboveTheLimitWithTheConnection) {
    const Client client;
    const cc::Bytes frame = framed(request(77));
    for (const std::size_t cut : {std::size_t{2}, std::size_t{4}, std::size_t{9}, frame.size()}) {
        client.send(cc::Bytes(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(cut)));
        client.awaitDelivery();
        client.send(cc::Bytes(frame.begin() + static_cast<std::ptrdiff_t>(cut), frame.end()));
        EXPECT_EQ(client.reply(), kAnswered) << cut;
    }
    // The largest message is read whole, and what is no request leaves the connection open.
    client.send(framed(cc::Bytes(kLargestMessage, 0xFF)));
    EXPECT_EQ(client.reply(), std::pair(0U, ReplyStatus::Refused));
    client.send(frame);
    EXPECT_EQ(client.reply(), kAnswered);

    client.send(framed({}, kLargestMessage + 1));
    EXPECT_EQ(client.reply(), std::pair(0U, ReplyStatus::Refused));
    EXPECT_TRUE(client.wasHungUp());
}

TEST_F(RequestServer, TurnsASecondClientAwayWhileTheFirstIsServed) {
    const Client first;
    first.send(framed(request(77)));
    ASSERT_EQ(first.reply(), kAnswered);
    const Client second;
    EXPECT_TRUE(second.wasHungUp());
    first.send(framed(request(77)));
    EXPECT_EQ(first.reply(), kAnswered);
}

// What the first client has done when the next one connects, and whether it keeps its place.
struct Place {
    const char* name;
    cc::Bytes sent;
    std::optional<std::pair<std::uint32_t, ReplyStatus>> answer;
    bool kept;
};

void PrintTo(const Place& place, std::ostream* out) {
    *out << place.name;
}

cc::Bytes allButTheLastByte(cc::Bytes bytes) {
    bytes.pop_back();
    return bytes;
}

class ClientsThatComeNext : public RequestServer, public testing::WithParamInterface<Place> {};

// A client that only connects, or sends what is no request, must not keep out every other.
TEST_P(ClientsThatComeNext, TakeThePlaceOfAClientThatHasHadNothingAnswered) {
    const Place& place = GetParam();
    const Client first;
    first.send(place.sent);
    if (place.answer) {
        ASSERT_EQ(first.reply(), place.answer);
    } else {
        first.awaitDelivery();
    }
    threadSleep(1000);
    const Client second;
    second.send(framed(request(77)));
    const Client& kept = place.kept ? first : second;
    const Client& gone = place.kept ? second : first;
    EXPECT_TRUE(gone.wasHungUp());
    kept.send(framed(request(77)));
    EXPECT_EQ(kept.reply(), kAnswered);
    if (!place.kept) {
        EXPECT_EQ(kept.reply(), kAnswered);
    }
}

INSTANTIATE_TEST_SUITE_P(
    RequestServer, ClientsThatComeNext,
    testing::Values(Place{"silent", {}, std::nullopt, false},
                    Place{"a part of the length", cc::Bytes(3), std::nullopt, false},
                    Place{"a part of a request", allButTheLastByte(framed(request(77))), std::nullopt, false},
                    Place{"refused", framed(cc::Bytes(16, 0xFF)), std::pair(0U, ReplyStatus::Refused), false},
                    Place{"answered", framed(request(77)), kAnswered, true}));

TEST_F(RequestServer, ServesTheLastOfClientsThatConnectOneAfterTheOtherWithoutAsking) {
    std::vector<std::unique_ptr<Client>> clients;
    for (int number = 0; number < 5; ++number) {
        clients.push_back(std::make_unique<Client>());
    }
    clients.back()->send(framed(request(77)));
    EXPECT_EQ(clients.back()->reply(), kAnswered);
    for (std::size_t number = 0; number + 1 < clients.size(); ++number) {
        EXPECT_TRUE(clients[number]->wasHungUp()) << number;
    }
}

// What a client does on one connection: after a pause, it sends bytes, and reads the answer that they bring.
enum class Answer { None, Reply, Refusal };

struct Step {
    seconds pause;
    cc::Bytes bytes;
    Answer answer = Answer::None;
    int times = 1;
};

struct Holding {
    const char* name;
    std::vector<std::vector<Step>> connections;
    // Whether the server hangs up 60 s after the last answer or the connection, or only when it ends.
    bool hungUpByTheServersEnd;
    // A client that has had a request answered holds the board: the server's 300 s begin after it has gone.
    bool held;
};

void PrintTo(const Holding& holding, std::ostream* out) {
    *out << holding.name;
}

const cc::Bytes kOneByte{0x48};

// The request server's limits over what its clients may do: each request must come whole within 60 s of the connection
// or of the answer before, and only answered clients stop the 300 s after which the server ends.
class ClientsAgainstTheLimits : public RequestServer, public testing::WithParamInterface<Holding> {
protected:
    // Answers when the connection ended, seen from the client. Notes when the server last answered.
    std::chrono::microseconds connect(const std::vector<Step>& steps, std::chrono::microseconds& lastAnswer) {
        const Client client;
        lastAnswer = soc::uptime();
        for (const Step& step : steps) {
            for (int time = 0; time < step.times; ++time) {
                if (client.hungUpWithin(step.pause)) {
                    return soc::uptime();
                }
                client.send(step.bytes);
                if (step.answer != Answer::None) {
                    const auto status = step.answer == Answer::Reply ? ReplyStatus::Answered : ReplyStatus::Refused;
                    EXPECT_EQ(client.reply(), std::pair(step.answer == Answer::Reply ? 77U : 0U, status));
                    lastAnswer = soc::uptime();
                }
            }
        }
        EXPECT_TRUE(client.wasHungUp());
        return soc::uptime();
    }
};

TEST_P(ClientsAgainstTheLimits, HangUpAClientWithoutAWholeRequestAndEndWhenNoAnsweredClientHasHeldTheBoard) {
    const Holding& holding = GetParam();
    const auto started = soc::uptime();
    std::chrono::microseconds lastAnswer{};
    std::chrono::microseconds lastEnd{};
    std::chrono::microseconds idleFrom = started;
    for (const auto& steps : holding.connections) {
        // Until the server has taken the close of the one before, it turns a client away at once, as a second one.
        if (lastEnd != std::chrono::microseconds{}) {
            threadSleep(1000);
        }
        lastEnd = connect(steps, lastAnswer);
        if (!holding.hungUpByTheServersEnd) {
            // The server's 60 s begin once it has sent its answer, a little before the client has it.
            EXPECT_GE(lastEnd - lastAnswer, std::chrono::milliseconds(59'900));
            EXPECT_LT(lastEnd - lastAnswer, seconds(61));
        }
        if (std::ranges::any_of(steps, [](const Step& step) { return step.answer == Answer::Reply; })) {
            idleFrom = lastEnd;
        }
    }
    const ServerOutcome ended = result();
    EXPECT_TRUE(ended.timedOut);
    EXPECT_EQ(ended.hadClient, holding.held);
    EXPECT_GE(endedAt - idleFrom, seconds(holding.held ? 299 : 300));
    EXPECT_LT(endedAt - idleFrom, seconds(301));
    if (holding.hungUpByTheServersEnd) {
        EXPECT_LT(lastEnd - endedAt, seconds(1));
    }
}

const cc::Bytes kRequest = framed(request(77));
const cc::Bytes kNoRequest = framed(cc::Bytes(16, 0xFF));
const cc::Bytes kEndlessLength = framed({}, kLargestMessage);
const cc::Bytes kRequestsLength(kRequest.begin(), kRequest.begin() + 4);
const cc::Bytes kRequestsBody(kRequest.begin() + 4, kRequest.end());

INSTANTIATE_TEST_SUITE_P(
    RequestServer, ClientsAgainstTheLimits,
    testing::Values(
        Holding{"no client", {}, false, false}, Holding{"silent", {{}}, false, false},
        Holding{"a part of the length", {{{seconds(0), cc::Bytes(3)}}}, false, false},
        Holding{"a length, then silent", {{{seconds(0), kEndlessLength}}}, false, false},
        // The limit is the whole message's, not given afresh to the body once the length is in.
        Holding{"a length after 40 s, its body after 65 s",
                {{{seconds(40), kRequestsLength}, {seconds(25), kRequestsBody}}},
                false,
                false},
        Holding{"a byte every 50 s",
                {{{seconds(0), kEndlessLength}, {seconds(50), kOneByte, Answer::None, 8}}},
                false,
                false},
        Holding{"a refused message, then silent", {{{seconds(0), kNoRequest, Answer::Refusal}}}, false, false},
        Holding{"a refused message every 50 s",
                {{{seconds(0), kNoRequest, Answer::Refusal}, {seconds(50), kNoRequest, Answer::Refusal, 8}}},
                true,
                false},
        Holding{"silent clients one after the other", std::vector<std::vector<Step>>(4), false, false},
        Holding{"answered, then silent", {{{seconds(0), kRequest, Answer::Reply}}}, false, true},
        Holding{"answered, then a byte every 50 s",
                {{{seconds(0), kRequest, Answer::Reply},
                  {seconds(0), kEndlessLength},
                  {seconds(50), kOneByte, Answer::None, 8}}},
                false,
                true},
        Holding{"answered every 50 s for 400 s, then silent",
                {{{seconds(0), kRequest, Answer::Reply}, {seconds(50), kRequest, Answer::Reply, 8}}},
                false,
                true},
        Holding{"answered, then silent clients", {{{seconds(0), kRequest, Answer::Reply}}, {}, {}}, false, true}));

// Under a millisecond left is still a limit: `recv` takes a time of zero for none, and would wait for ever.
TEST(RequestDeadline, LeavesAWholeMillisecondAtLeastUntilItAndNothingFromIt) {
    static std::chrono::microseconds now{};
    const auto clock = [] { return now; };
    const std::pair<std::chrono::microseconds, std::optional<std::chrono::milliseconds>> cases[] = {
        {std::chrono::microseconds(0), std::chrono::milliseconds(60'000)},
        {std::chrono::microseconds(1), std::chrono::milliseconds(60'000)},
        {std::chrono::microseconds(58'998'500), std::chrono::milliseconds(1'002)},
        {std::chrono::microseconds(59'999'000), std::chrono::milliseconds(1)},
        {std::chrono::microseconds(59'999'500), std::chrono::milliseconds(1)},
        {std::chrono::microseconds(59'999'999), std::chrono::milliseconds(1)},
        {std::chrono::microseconds(60'000'000), std::nullopt},
        {std::chrono::microseconds(61'000'000), std::nullopt},
    };
    for (const auto& [after, left] : cases) {
        now = std::chrono::microseconds(5'000'250);
        const RequestDeadline deadline(seconds(60), clock);
        now += after;
        EXPECT_EQ(deadline.left(), left) << after.count() << " us after it began";
    }
}

}  // namespace
}  // namespace tovra
