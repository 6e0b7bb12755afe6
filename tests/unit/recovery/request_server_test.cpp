#include "recovery/ludrin_server.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>

#include "cc/bytes.h"
#include "fieldbus/tl/tcpip/sockets/sockets.h"
#include "recovery/ludrin_generated.h"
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
        EXPECT_EQ(sockets::send(mSocket, bytes), static_cast<int>(bytes.size()));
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
    OwnedSocket listener{"closing ludrin socket failed"};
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

// The server ends 300 s after its start or after the end of the last connection, and counts as having served only a
// client whose request it answered: one that only connected, or that said nothing until it was dropped, has not.
TEST_F(RequestServer, TimesOutAfterTheLastConnectionAndTellsWhetherAClientWasAnswered) {
    constexpr int kAttempts = 5;
    {
        const Client connectedOnly;
        connectedOnly.send(cc::Bytes(3));
    }
    // Until the server has taken the first client's close, it turns the next one away at once, as a second client.
    std::chrono::microseconds connected{};
    std::chrono::microseconds lastEnd{};
    for (int attempt = 0; attempt < kAttempts && lastEnd - connected < seconds(1); ++attempt) {
        connected = soc::uptime();
        const Client silent;
        EXPECT_TRUE(silent.wasHungUp());
        lastEnd = soc::uptime();
    }
    EXPECT_GE(lastEnd - connected, seconds(60));
    const ServerOutcome unanswered = result();
    EXPECT_TRUE(unanswered.timedOut);
    EXPECT_FALSE(unanswered.hadClient);
    // The client sees the hang-up a little after the server has made it, and the server's 300 s begin there.
    EXPECT_GE(endedAt - connected, seconds(60 + 300));
    EXPECT_LT(endedAt - lastEnd, seconds(301));
}

TEST_F(RequestServer, TimesOutWithoutAClientAfterAClientWasAnswered) {
    {
        const Client client;
        client.send(framed(request(77)));
        EXPECT_EQ(client.reply(), kAnswered);
    }
    const ServerOutcome answered = result();
    EXPECT_TRUE(answered.timedOut);
    EXPECT_TRUE(answered.hadClient);
}

}  // namespace
}  // namespace tovra
