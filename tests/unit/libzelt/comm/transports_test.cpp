// Our client against our server. The client meets another TLS library on the virtual board.
#include <gmock/gmock.h>

#include "libzelt/comm/osa_net.h"
#include "libzelt/comm/tls_comm.h"
#include "libzelt/comm/tls_stream.h"
#include "libzelt/comm/udp_comm.h"
#include "libzelt/core/error.h"
#include "libzelt/core/state.h"
#include "tests/unit/support/looped_network.h"

namespace zelt {
namespace {

constexpr const char* host = test::LoopedNetwork::kHost;
constexpr int port = 30002;

// Matches a callable that throws zelt's error with this text in its message; another exception
// type fails the check. The calls under test are therefore wrapped in lambdas.
auto raises(const char* text) {
    return testing::ThrowsMessage<error>(testing::HasSubstr(text));
}

// What a transport must look like after a disconnect or a failed attempt, so that the same object
// can be used for the next connection.
void expect_idle(const tls_comm& transport) {
    EXPECT_FALSE(transport.connected());
    EXPECT_EQ(transport.port(), -1);
    EXPECT_EQ(transport.socket(), -1);
    EXPECT_EQ(transport.peer(), "");
}

// Client and server live in one process on a looped network. The order of the members counts: the
// machine comes before the network that is built on it, and the store before the two transports
// that are given it. The network starts in the constructor's body, when all of them exist.
class Transports : public testing::Test {
protected:
    Transports() { network.start(); }

    sim::NativeMachine machine;
    test::LoopedNetwork network{machine};
    storage store{"null", false};
    tls_comm server{store};
    tls_comm client{store};
    // The parentheses give 40000 bytes, enough for the largest frame sent; braces would be read as
    // a list of elements.
    bytes buffer = bytes(40000);
};

TEST_F(Transports, CarryFramesOfAnySizeOverOneConnectionAfterAnother) {
    // Once for both rounds: the listener has to outlive the disconnect of a connection.
    server.listen(port);
    for (int round = 0; round < 2; ++round) {
        const test::Thread serving([&] {
            EXPECT_EQ(server.accept(true), host);
            // An empty frame, one that needs at least three TLS records of up to 16 KiB, one to be
            // read in parts, and one for the failures at the end.
            for (const std::size_t size : {0, 40000, 5000, 11}) {
                server.send(bytes(size, 7));
            }
            server.disconnect();
        });
        EXPECT_EQ(client.connect(host, port, nullptr), host);
        EXPECT_EQ(client.peer_certificate().short_name(), "null");
        EXPECT_EQ(client.receive(buffer), 0U);
        EXPECT_EQ(client.receive(buffer), 40000U);
        EXPECT_EQ(buffer, bytes(40000, 7));

        // receive_len() has taken the length, 5000, off the connection, and the stream hands out
        // what follows: 4096 bytes, the remaining 904, and then 0 for the end.
        stream::tls body(&client, client.receive_len());
        for (const unsigned expected : {4096, 904, 0}) {
            EXPECT_EQ(body.read(byte_span(buffer).first(4096)), expected);
        }
        EXPECT_THAT([&] { client.receive(byte_span(buffer).first(10)); }, raises("too small (10, peer sends 11)"));
        // The server sends no more than the 11 bytes of the last frame before it hangs up, so 12
        // cannot be had.
        EXPECT_THROW(client.receive_data(buffer, 12), error);
        client.disconnect();
        expect_idle(client);
    }
}

TEST_F(Transports, ARefusedPeerLeavesNothingBehindOnEitherSide) {
    EXPECT_THROW(client.connect(host, port, nullptr), error) << "nobody listens";
    expect_idle(client);

    server.listen(port);
    {
        // In this mode the client refuses the server's certificate, and the handshake fails on
        // both sides.
        security_mode = security_mode_t::enforced;
        const test::Thread serving([&] { EXPECT_THROW(server.accept(true), error); });
        EXPECT_THAT([&] { client.connect(host, port, nullptr); }, raises("verification failed"));
    }
    expect_idle(client);
    expect_idle(server);
    {
        // Here accept(false) insists on a certificate that the client does not send. The client's
        // connect() returns all the same; it learns of the refusal at its first read, where the
        // connection ends instead of giving the four bytes of a length.
        security_mode = security_mode_t::hardware;
        const test::Thread serving(
            [&] { EXPECT_THAT([&] { server.accept(false); }, raises("Certificate was missing")); });
        client.connect(host, port, nullptr);
        EXPECT_THAT([&] { return client.receive_len(); }, raises("expected 4 bytes, got 0"));
    }
    expect_idle(server);
}

// Sixty seconds, as docs/network-boot.md promises to the servers' authors.
constexpr double read_limit_seconds = 60;
// A silent peer hangs up after this, so that a client without a limit fails too.
constexpr std::uint32_t silence_ms = 120'000;

class SilentPeers : public Transports {
protected:
    // Seconds from the start of the step until it failed for want of the peer's next bytes.
    double seconds_until_it_times_out(const std::function<void()>& step) {
        // Measured on the machine's clock, which the network and the sleeping peer follow too.
        const auto start = machine.now();
        EXPECT_THAT(step, raises("timed out"));
        return std::chrono::duration<double>(machine.now() - start).count();
    }
};

TEST_F(SilentPeers, AServerThatAcceptsAndNeverSpeaksTlsFailsTheConnectAtTheLimit) {
    // A plain socket instead of a tls_comm, so that the connection is accepted but no handshake is
    // ever answered.
    int listener = comm::no_socket;
    ASSERT_EQ(osa_tls_listen(listener, port), 0);
    const test::Thread silent([&] {
        int accepted = comm::no_socket;
        Endpoint client_address;
        EXPECT_EQ(osa_tls_accept(listener, accepted, client_address), 0);
        threadSleep(silence_ms);
        osa_net_close(accepted);
    });
    EXPECT_NEAR(seconds_until_it_times_out([&] { client.connect(host, port, nullptr); }), read_limit_seconds, 0.5);
    expect_idle(client);
    osa_net_close(listener);
}

TEST_F(SilentPeers, AServerThatFallsSilentAfterTheHandshakeFailsTheNextReadAtTheLimit) {
    server.listen(port);
    // What the server sends before it falls silent, and what the client reads.
    const std::pair<bytes, std::function<void()>> cases[] = {
        {{}, [&] { std::ignore = client.receive_len(); }},
        {bytes(5000, 7),
         [&] {
             EXPECT_EQ(client.receive(buffer), 5000U);
             std::ignore = client.receive_len();
         }},
        {bytes(10, 7),
         [&] {
             ASSERT_EQ(client.receive_len(), 10U);
             stream::tls body(&client, 11);
             EXPECT_EQ(body.read(buffer), 11U);
         }},
    };
    for (const auto& [sent, step] : cases) {
        const test::Thread serving([&, &frame = sent] {
            server.accept(true);
            if (!frame.empty()) {
                server.send(frame);
            }
            threadSleep(silence_ms);
            server.disconnect();
        });
        client.connect(host, port, nullptr);
        EXPECT_NEAR(seconds_until_it_times_out(step), read_limit_seconds, 0.5) << sent.size();
        client.disconnect();
    }
}

TEST_F(SilentPeers, AServerThatTakesNearlyTheLimitForEachPartIsServedWhole) {
    server.listen(port);
    // One second below the limit. Two such pauses add up to 118 s, which only passes if the limit
    // holds for each wait and not for the connection as a whole.
    constexpr std::uint32_t pause_ms = 59'000;
    const test::Thread serving([&] {
        server.accept(true);
        threadSleep(pause_ms);
        server.send(bytes(3000, 7));
        threadSleep(pause_ms);
        server.send(bytes(10, 7));
        server.disconnect();
    });
    client.connect(host, port, nullptr);
    const auto start = machine.now();
    EXPECT_EQ(client.receive(buffer), 3000U);
    EXPECT_EQ(client.receive(buffer), 10U);
    EXPECT_GT(std::chrono::duration<double>(machine.now() - start).count(), 2 * read_limit_seconds - 10);
    client.disconnect();
}

// The TLS library is built without any suite that does not encrypt, so only a list that holds them shows the
// exclusion at work. They are the IANA suites whose cipher is NULL.
TEST(CipherSuites, NoSuiteWithoutEncryptionIsAllowedWhateverTheLibrarySupports) {
    constexpr int ecdhe_ecdsa_aes128_gcm_sha256 = 0xC02B;
    constexpr int ecdhe_rsa_aes128_gcm_sha256 = 0xC02F;
    // The list ends with 0, and so does the result. The two suites that encrypt stand apart, so
    // the filter has to pick them out from among the others and keep their order.
    const std::vector<int> supported{
        ecdhe_ecdsa_aes128_gcm_sha256, 0xC006, 0xC010, 0xC03B, 0xC03A, 0xC039, 0x00B5, 0x00B4, 0x002D, 0x003B, 0x0002,
        ecdhe_rsa_aes128_gcm_sha256,   0x0001, 0xC00B, 0xC001, 0x00B9, 0x00B8, 0x002E, 0x00B1, 0x00B0, 0x002C, 0};
    EXPECT_THAT(tls_comm::allowed_of(supported.data()),
                testing::ElementsAre(ecdhe_ecdsa_aes128_gcm_sha256, ecdhe_rsa_aes128_gcm_sha256, 0));

    // The real list must not be filtered down to nothing: a suite that the client needs is still
    // there, and so is the closing 0.
    const std::vector<int>& allowed = tls_comm::allowed_ciphersuites();
    EXPECT_THAT(allowed, testing::Contains(ecdhe_ecdsa_aes128_gcm_sha256));
    EXPECT_EQ(allowed.back(), 0);
}

TEST_F(Transports, ADatagramMakesItsSenderThePeer) {
    udp_comm first;
    udp_comm second;
    first.listen(port);
    // Both are on the same host, where a port can be bound only once.
    EXPECT_THAT([&] { second.listen(port); }, raises("bind error"));
    second.listen(9951);

    // A broadcast, which reaches the second socket on the same host. That socket never called
    // connect(): the datagram alone gives it the sender's host and port, and the port is the one
    // on which the first listens.
    first.connect("169.254.255.255", 9951, nullptr);
    first.send(cc::asBytes("ping"));
    EXPECT_EQ(second.receive(buffer), 4U);
    EXPECT_EQ(second.peer(), host);
    EXPECT_EQ(second.port(), port);

    // connect() only notes the name; that it leads nowhere shows when something is sent.
    first.connect("nobody", 9951, nullptr);
    EXPECT_THAT([&] { first.send(buffer); }, raises("Cannot send udp to 'nobody'"));
}

}  // namespace
}  // namespace zelt
