// A TLS connection that carries frames: a length of four bytes, highest first, and that many bytes.
//
// The peer must chain to the key store's first root; host names are not checked. With a key store that has no root,
// nothing about the peer is checked. A failed `connect` or `accept` leaves the transport as it was before.
//
// No wait for the peer's next bytes, in the handshake or after it, lasts longer than `read_limit`; the operation then
// fails with the TLS library's MBEDTLS_ERR_SSL_TIMEOUT. A peer that keeps the connection open and says nothing so
// cannot hold its caller.
#pragma once

#include <mbedtls/ssl.h>

#include <array>
#include <chrono>
#include <optional>
#include <vector>

#include "libzelt/comm/comm.h"
#include "libzelt/comm/framed_connection.h"
#include "libzelt/comm/tls_identity.h"

namespace zelt {

class tls_comm final : public comm, public framed_connection {
public:
    /// The suites without encryption.
    static constexpr std::array<int, 19> excluded_ciphersuites{0xC006, 0xC010, 0xC03B, 0xC03A, 0xC039, 0x00B5, 0x00B4,
                                                               0x002D, 0x003B, 0x0002, 0x0001, 0xC00B, 0xC001, 0x00B9,
                                                               0x00B8, 0x002E, 0x00B1, 0x00B0, 0x002C};
    /// The TLS library's other suites, ended by 0.
    [[nodiscard]] static const std::vector<int>& allowed_ciphersuites();
    /// The suites of a list ended by 0 that are not excluded, in its order and ended by 0. The library is built without
    /// the excluded suites too: this keeps them out whatever it supports.
    [[nodiscard]] static std::vector<int> allowed_of(const int* supported);
    /// Any sound peer sends sooner, on a congested link too: it lets a segment be lost eight times in a row at the
    /// retransmission back-off of common TCP stacks (from 200 ms, doubling).
    static constexpr std::chrono::seconds read_limit{60};

    explicit tls_comm(storage& keystore);
    ~tls_comm() override;

    /// Without a certificate of its own the server makes a temporary one.
    void listen(int port) override;
    std::string accept(bool accept_unverified) override;
    std::string connect(const char* host, int port, const socket_factory& factory) override;
    /// Waits a few seconds at most for the peer to acknowledge what has been sent.
    void disconnect() override;

    void send(byte_view message) override;
    unsigned receive(byte_span buffer) override;
    [[nodiscard]] std::uint32_t receive_len() override;
    unsigned receive_data(byte_span buffer, std::uint32_t count) override;

    int create_listen_socket() override;
    int create_socket() override;
    [[nodiscard]] int listen_socket() const override { return m_listen_fd; }
    [[nodiscard]] int socket() const override { return m_fd; }
    [[nodiscard]] bool connected() const override { return m_ssl.has_value(); }

    /// The last peer that was verified; empty until then.
    [[nodiscard]] const certificate& peer_certificate() const { return m_peer_cert; }

private:
    friend int verify_cn_custom(void* transport, mbedtls_x509_crt* parsed, int depth, std::uint32_t* flags);

    void choose_root(storage& keystore);
    void configure(int endpoint, int authentication);
    void offer_own_certificate();
    void start_session();
    void end_session();
    void client_handshake();
    void server_handshake(bool accept_unverified);
    void check_peer(const certificate& shown, int depth, std::uint32_t& flags);
    void write_all(byte_view data);
    /// Answers fewer bytes than the buffer holds only when the peer has gone.
    unsigned read_all(byte_span buffer);

    std::string m_identity;
    certificate m_root;  ///< Empty when the key store has none.
    tls_identity m_own;
    certificate m_peer_cert;
    int m_listen_fd = no_socket;
    int m_fd = no_socket;
    std::optional<lib::owned<mbedtls_ssl_config, mbedtls_ssl_config_init, mbedtls_ssl_config_free>> m_conf;
    std::optional<lib::owned<mbedtls_ssl_context, mbedtls_ssl_init, mbedtls_ssl_free>> m_ssl;
};

/// The TLS library calls it for each certificate of the peer's chain; the flags that it leaves fail the handshake.
int verify_cn_custom(void* transport, mbedtls_x509_crt* parsed, int depth, std::uint32_t* flags);

}  // namespace zelt
