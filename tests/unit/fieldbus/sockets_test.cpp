#include "fieldbus/tl/tcpip/sockets/sockets.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <numeric>
#include <optional>
#include <random>

#include "tests/unit/support/looped_network.h"

namespace fieldbus::tl::tcpip::sockets {
namespace {

constexpr Endpoint kServer{test::LoopedNetwork::kAddress, 2020};

int errorOf(int result) {
    return result < 0 ? errno : 0;
}

// A TCP segment to the server from the board's own address, as a peer that no socket here stands for: an Ethernet
// frame of IPv4 with both checksums, laid out from RFC 791 and RFC 793.
constexpr std::uint8_t kSyn = 0x02;
constexpr std::uint8_t kAck = 0x10;
constexpr std::uint8_t kReset = 0x04;

std::uint16_t internetChecksum(cc::ByteView data) {
    std::uint32_t sum = 0;
    for (std::size_t at = 0; at < data.size(); at += 2) {
        sum += static_cast<std::uint32_t>(data[at] << 8U) + (at + 1 < data.size() ? data[at + 1] : 0U);
    }
    while (sum > 0xFFFF) {
        sum = (sum & 0xFFFF) + (sum >> 16U);
    }
    return static_cast<std::uint16_t>(~sum);
}

cc::Bytes segmentToServer(std::uint16_t sourcePort, std::uint32_t sequence, std::uint32_t acknowledged,
                          std::uint8_t flags) {
    constexpr std::size_t kEthernet = 14;
    constexpr std::size_t kIp = 20;
    constexpr std::size_t kTcp = 20;
    cc::Bytes frame(kEthernet + kIp + kTcp);
    const cc::ByteSpan ip = cc::ByteSpan(frame).subspan(kEthernet, kIp);
    const cc::ByteSpan tcp = cc::ByteSpan(frame).subspan(kEthernet + kIp);
    cc::ByteWriter(frame).bytes(test::LoopedNetwork::kMac).bytes(test::LoopedNetwork::kMac).be(std::uint16_t{0x0800});
    cc::ByteWriter(ip)
        .u8(0x45)
        .u8(0)
        .be(static_cast<std::uint16_t>(kIp + kTcp))
        .be(sourcePort)
        .be(std::uint16_t{0x4000})
        .u8(64)
        .u8(6)
        .be(std::uint16_t{0})
        .le(kServer.address)
        .le(kServer.address);
    cc::ByteWriter(ip.subspan(10)).be(internetChecksum(ip));
    cc::ByteWriter(tcp)
        .be(sourcePort)
        .be(kServer.port)
        .be(sequence)
        .be(acknowledged)
        .u8(5 << 4U)
        .u8(flags)
        .be(std::uint16_t{8192})
        .be(std::uint16_t{0})
        .be(std::uint16_t{0});
    cc::Bytes pseudo(12);
    cc::ByteWriter(pseudo).bytes(ip.subspan(12, 8)).u8(0).u8(6).be(static_cast<std::uint16_t>(kTcp));
    pseudo.insert(pseudo.end(), tcp.begin(), tcp.end());
    cc::ByteWriter(tcp.subspan(16)).be(internetChecksum(pseudo));
    return frame;
}

// What the server sent to a port of the peer's: its flags, and its own sequence number.
struct Answer {
    std::uint16_t peerPort;
    std::uint8_t flags;
    std::uint32_t sequence;
};

std::optional<Answer> answerOf(cc::ByteView frame) {
    constexpr std::size_t kTcpAt = 14 + 20;
    cc::ByteReader ethernet(frame);
    ethernet.skip(12);
    if (ethernet.be<std::uint16_t>() != 0x0800 || frame.size() < kTcpAt + 20 || frame[14 + 9] != 6) {
        return std::nullopt;
    }
    cc::ByteReader tcp(frame.subspan(kTcpAt));
    if (tcp.be<std::uint16_t>() != kServer.port) {
        return std::nullopt;
    }
    Answer answer{tcp.be<std::uint16_t>(), 0, tcp.be<std::uint32_t>()};
    tcp.skip(5);
    answer.flags = tcp.u8();
    return answer;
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

// A flood of handshakes that are never finished gives up the oldest one each time the backlog is full: the newest are
// those that a real client, which answers at once, can still finish.
TEST_F(Sockets, AFullBacklogOfHalfOpenHandshakesGivesUpTheOldest) {
    // The handshakes that a listener runs at once, whatever its backlog of accepted connections (lwipopts.h).
    constexpr int kAtOnce = 8;
    constexpr int kGivenUp = 3;
    constexpr int kHandshakes = kAtOnce + kGivenUp;
    constexpr std::uint16_t kFirstPort = 40000;
    const int listener = socket(Type::Stream);
    ASSERT_EQ(bind(listener, {0, kServer.port}), 0);
    ASSERT_EQ(listen(listener, kHandshakes), 0);

    std::map<std::uint16_t, Answer> synAcks;
    std::vector<Answer> resets;
    cal::Mutex seen{"seen"};
    network.link->setWire([&](cc::ByteView frame) {
        const std::optional<Answer> answer = answerOf(frame);
        if (!answer) {
            return true;
        }
        const std::lock_guard lock(seen);
        if (answer->flags == (kSyn | kAck)) {
            synAcks.emplace(answer->peerPort, *answer);
        } else if ((answer->flags & kReset) != 0) {
            resets.push_back(*answer);
        }
        // The peer is nobody here: what the server sends it goes no further.
        return false;
    });
    // A tick of the stack's slow timer apart, so that each handshake is older than the next.
    for (int number = 0; number < kHandshakes; ++number) {
        network.link->inject(segmentToServer(static_cast<std::uint16_t>(kFirstPort + number), 1000, 0, kSyn));
        threadSleep(600);
    }
    {
        const std::lock_guard lock(seen);
        ASSERT_EQ(synAcks.size(), std::size_t{kHandshakes});
    }
    std::vector<Endpoint> accepted;
    test::Thread acceptor([&] {
        for (Endpoint peer; accept(listener, &peer) > 0;) {
            accepted.push_back(peer);
        }
    });
    // Each handshake finished, the oldest first: those given up are answered with a reset, the kept ones accepted.
    for (int number = 0; number < kHandshakes; ++number) {
        const auto port = static_cast<std::uint16_t>(kFirstPort + number);
        network.link->inject(segmentToServer(port, 1001, synAcks.at(port).sequence + 1, kAck));
        threadSleep(100);
    }
    EXPECT_EQ(close(listener), 0);
    acceptor.join();
    std::vector<std::uint16_t> keptPorts;
    for (const Endpoint& peer : accepted) {
        keptPorts.push_back(peer.port);
    }
    std::vector<std::uint16_t> resetPorts;
    for (const Answer& reset : resets) {
        resetPorts.push_back(reset.peerPort);
    }
    std::vector<std::uint16_t> oldest(kGivenUp);
    std::iota(oldest.begin(), oldest.end(), kFirstPort);
    std::vector<std::uint16_t> newest(kAtOnce);
    std::iota(newest.begin(), newest.end(), kFirstPort + kGivenUp);
    EXPECT_EQ(keptPorts, newest);
    EXPECT_EQ(resetPorts, oldest);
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
