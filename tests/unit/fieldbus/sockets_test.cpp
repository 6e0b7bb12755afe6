#include "fieldbus/tl/tcpip/sockets/sockets.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>

#include "tests/unit/support/looped_network.h"

namespace fieldbus::tl::tcpip::sockets {
namespace {

constexpr Endpoint kServer{test::LoopedNetwork::kAddress, 2020};

int errorOf(int result) {
    return result < 0 ? errno : 0;
}

class Sockets : public testing::Test {
protected:
    Sockets() { network.start(); }

    static int bound(Type type) {
        const int descriptor = socket(type);
        EXPECT_EQ(bind(descriptor, {0, kServer.port}), 0);
        EXPECT_TRUE(type == Type::Datagram || listen(descriptor, 1) == 0);
        return descriptor;
    }

    static std::pair<int, int> connectedPair() {
        const int listener = bound(Type::Stream);
        const int client = socket(Type::Stream);
        EXPECT_EQ(connect(client, kServer), 0);
        return {client, accept(listener, nullptr)};
    }

    static cc::Bytes receiveAll(int descriptor) {
        cc::Bytes all;
        std::array<std::uint8_t, 3000> buffer{};
        for (int count = 0; (count = recv(descriptor, buffer)) > 0;) {
            all.insert(all.end(), buffer.begin(), buffer.begin() + count);
        }
        return all;
    }

    sim::NativeMachine machine;
    test::LoopedNetwork network{machine};
    std::array<std::uint8_t, 4> small{};
};

TEST_F(Sockets, AStreamArrivesWholeOverALossyLinkAndWithALateReader) {
    std::mt19937 random(1);
    cc::Bytes data(300'000);
    std::generate(data.begin(), data.end(), random);
    const auto [client, server] = connectedPair();
    network.link->setWire([&](cc::ByteView) { return random() % 50 != 0; });

    test::Thread sender([&, descriptor = client] {
        EXPECT_EQ(send(descriptor, data), 300'000);
        close(descriptor);
    });
    threadSleep(3000);
    EXPECT_TRUE(receiveAll(server) == data);
    network.link->setWire({});
}

TEST_F(Sockets, TinySegmentsThatNobodyReadsDoNotStarveTheLink) {
    const auto [client, server] = connectedPair();
    for (int i = 0; i < 400; ++i) {
        ASSERT_EQ(send(client, cc::asBytes("x")), 1);
        threadSleep(10);
    }
    EXPECT_EQ(awaitDelivery(client, std::chrono::seconds(1)), 0);
    close(client);
    EXPECT_EQ(receiveAll(server).size(), 400U);
}

TEST_F(Sockets, ACloseByAnotherTaskEndsEveryKindOfWait) {
    const int datagrams = bound(Type::Datagram);
    const auto [client, server] = connectedPair();
    const int listener = datagrams + 1;
    const cc::Bytes tooMuch(100'000);
    const std::pair<int, std::function<int(int)>> waits[] = {
        {datagrams, [&](int s) { return recvfrom(s, small, nullptr); }},
        {listener, [&](int s) { return accept(s, nullptr); }},
        {socket(Type::Stream),
         [&](int s) {
             return connect(s, {kServer.address + (1U << 24U), 1});
         }},
        {server, [&](int s) { return send(s, tooMuch); }},
    };
    EXPECT_EQ(datagrams, 1);
    for (const auto& wait : waits) {
        test::Thread waiter([&] { EXPECT_EQ(errorOf(wait.second(wait.first)), EBADF); });
        threadSleep(500);
        EXPECT_EQ(close(wait.first), 0);
        waiter.join();
        EXPECT_EQ(errorOf(close(wait.first)), EBADF);
    }
}

TEST_F(Sockets, StoppingTheStackEndsAWaitAndRefusesNewSockets) {
    const auto [client, server] = connectedPair();
    test::Thread reader([this, descriptor = server] { EXPECT_NE(errorOf(recv(descriptor, small)), 0); });
    threadSleep(100);
    network.stop();
    reader.join();
    EXPECT_EQ(errorOf(socket(Type::Datagram)), ENETDOWN);
    EXPECT_EQ(errorOf(send(client, small)), ENETDOWN);
    EXPECT_EQ(close(client), 0);
}

TEST_F(Sockets, ARefusedConnectionCanBeTriedAgain) {
    const int client = socket(Type::Stream);
    EXPECT_EQ(errorOf(connect(client, kServer)), ECONNREFUSED);
    const int listener = bound(Type::Stream);
    EXPECT_EQ(errorOf(bind(socket(Type::Stream), kServer)), EADDRINUSE);
    EXPECT_EQ(connect(client, kServer), 0);
    Endpoint peer;
    EXPECT_GT(accept(listener, &peer), 0);
    EXPECT_EQ(peer.address, kServer.address);
}

TEST_F(Sockets, KeepAliveFindsAPeerThatHasVanished) {
    const auto [client, server] = connectedPair();
    ASSERT_EQ(setsockopt(server, Level::Tcp, kKeepAliveIdleSeconds, 3) +
                  setsockopt(server, Level::Tcp, kKeepAliveIntervalSeconds, 1) +
                  setsockopt(server, Level::Tcp, kKeepAliveProbes, 2) +
                  setsockopt(server, Level::Socket, kKeepAlive, 1),
              0);
    network.link->setWire([](cc::ByteView) { return false; });
    const auto start = machine.now();
    EXPECT_EQ(errorOf(recv(server, small)), ECONNABORTED);
    EXPECT_NEAR(std::chrono::duration<double>(machine.now() - start).count(), 5, 1);
}

TEST_F(Sockets, AReceiveWithALimitGivesUpAtItAndLeavesTheConnectionAsItWas) {
    const auto [client, server] = connectedPair();
    const auto limit = std::chrono::seconds(3);
    const auto waited = [&, descriptor = server](int expected) {
        const auto start = machine.now();
        const int count = recv(descriptor, small, limit);
        EXPECT_EQ(count < 0 ? -errno : count, expected);
        return std::chrono::duration<double>(machine.now() - start).count();
    };

    EXPECT_NEAR(waited(-EAGAIN), 3, 0.1);
    {
        test::Thread late([&, descriptor = client] {
            threadSleep(2900);
            EXPECT_EQ(send(descriptor, cc::asBytes("ab")), 2);
        });
        EXPECT_NEAR(waited(2), 2.9, 0.1);
    }
    EXPECT_NEAR(waited(-EAGAIN), 3, 0.1);
    close(client);
    EXPECT_LT(waited(0), 0.1);
}

TEST_F(Sockets, ASendWithALimitToAPeerThatDoesNotReadGivesUpAtItAndResetsTheConnection) {
    const auto [client, server] = connectedPair();
    const auto limit = std::chrono::seconds(5);
    // Less than the peer's window and the sender's buffer together is queued at once, however long the peer waits.
    EXPECT_EQ(send(server, cc::Bytes(1000), limit), 1000);
    const auto start = machine.now();
    EXPECT_EQ(errorOf(send(server, cc::Bytes(200'000), limit)), ETIMEDOUT);
    EXPECT_NEAR(std::chrono::duration<double>(machine.now() - start).count(), 5, 0.3);
    EXPECT_EQ(errorOf(send(server, small)), ECONNRESET);
    // The reader learns of the reset once it takes what came before it.
    std::array<std::uint8_t, 3000> buffer{};
    int count = 0;
    while ((count = recv(client, buffer)) > 0) {
    }
    EXPECT_EQ(errorOf(count), ECONNRESET);
    close(client);
    close(server);
}

TEST_F(Sockets, DatagramsToAClosedPortAreAnsweredInABurstAndThenTenASecond) {
    constexpr std::size_t kIpv4Protocol = 14 + 9;
    constexpr std::size_t kIcmpType = 14 + 20;
    constexpr std::uint8_t kIcmp = 1;
    constexpr std::uint8_t kUnreachable = 3;
    std::atomic<int> answers{0};
    network.link->setWire([&](cc::ByteView frame) {
        if (frame.size() > kIcmpType && frame[kIpv4Protocol] == kIcmp && frame[kIcmpType] == kUnreachable) {
            ++answers;
        }
        return true;
    });
    const int socket = sockets::socket(Type::Datagram);
    const auto send = [&](int port) {
        ASSERT_EQ(sendto(socket, small, {test::LoopedNetwork::kAddress, static_cast<std::uint16_t>(port)}), 4);
    };
    // Once the board knows its own hardware address, and has earned its burst back.
    send(999);
    threadSleep(2000);
    answers = 0;
    for (int port = 1000; port < 1300; ++port) {
        send(port);
    }
    // Less than one refill time, in which the stack takes in what it was sent.
    threadSleep(90);
    EXPECT_EQ(answers.exchange(0), 10);

    const auto start = machine.now();
    for (int port = 2000; port < 2300; ++port) {
        send(port);
        threadSleep(10);
    }
    const auto earned = (machine.now() - start) / std::chrono::milliseconds(100);
    EXPECT_NEAR(answers.exchange(0), static_cast<int>(earned), 1);
    network.link->setWire({});
    close(socket);
}

TEST_F(Sockets, DatagramsAreReassembledCutToTheBufferAndNameTheirSender) {
    const int server = bound(Type::Datagram);
    const int client = socket(Type::Datagram);
    ASSERT_EQ(bind(client, {0, 30002}), 0);
    const cc::Bytes large(4000, 7);
    EXPECT_EQ(sendto(client, large, kServer), 4000);
    cc::Bytes buffer(3999);
    Endpoint sender;
    EXPECT_EQ(recvfrom(server, buffer, &sender), 3999);
    EXPECT_EQ(buffer, cc::Bytes(3999, 7));
    EXPECT_EQ(sender, (Endpoint{kServer.address, 30002}));
}

}  // namespace
}  // namespace fieldbus::tl::tcpip::sockets
