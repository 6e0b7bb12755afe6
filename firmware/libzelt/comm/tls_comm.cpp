// The life of a TLS transport and its frames. The handshakes are in tls_handshake.cpp.
#include "libzelt/comm/tls_comm.h"

#include "libzelt/comm/osa_net.h"
#include "libzelt/core/error.h"
#include "libzelt/element/master_key.h"

namespace zelt {
namespace {

using frame_length = std::array<std::uint8_t, sizeof(std::uint32_t)>;

// The network may be stopped right after a disconnect. This is time for a lost last reply to be sent again.
constexpr std::chrono::seconds delivery_limit{4};

// A socket that is there is answered unchanged, so repeated calls do not open a second one.
int made_if_missing(int& socket) {
    if (socket == comm::no_socket) {
        socket = osa_net_socket(sockets::Type::Stream);
    }
    return socket;
}

}  // namespace

tls_comm::tls_comm(storage& keystore) : m_identity(system_name) {
    if (m_identity.empty()) {
        m_identity = tls_identity::null_name;
    }
    ZELT_DETAIL("%s: %s", "tls_comm", m_identity.c_str());
    // Goes first, because loading the board's own credentials takes the root chosen here. A board
    // without a name loads none.
    choose_root(keystore);
    if (m_identity != tls_identity::null_name) {
        m_own.load(keystore, m_identity, m_root);
    }
}

tls_comm::~tls_comm() {
    ZELT_DETAIL("%s", "cleanup_common");
    // The port marks an established session, which deserves a proper goodbye. end_session is then
    // called in any case, for a socket or TLS state that exists without a port; after a disconnect
    // it finds nothing left to do. The listening socket outlasts the sessions and is closed only
    // here.
    if (m_port != no_port) {
        disconnect();
    }
    end_session();
    osa_net_close(m_listen_fd);
}

void tls_comm::choose_root(storage& keystore) {
    const std::vector<const certificate*> roots = keystore.filter(storage::roots);
    if (roots.empty()) {
        ZELT_NOTICE("tls_comm: no root found, set unsecure mode");
        return;
    }
    ZELT_DETAIL("There are %u roots", length_of(roots));
    // The first root of the key store wins, and any others are ignored. It is copied, so `m_root`
    // does not depend on the store's list.
    m_root = *roots.front();
    ZELT_DETAIL("Use '%s'(%s) as root of trust", m_root.short_name().c_str(), m_root.fp.short_hex().c_str());
}

int tls_comm::create_listen_socket() {
    return made_if_missing(m_listen_fd);
}

int tls_comm::create_socket() {
    return made_if_missing(m_fd);
}

void tls_comm::disconnect() {
    ZELT_DETAIL("%s", "disconnect");
    if (m_port == no_port) {
        ZELT_DETAIL("tls_comm::disconnect: already disconnected");
        return;
    }
    // The order matters: the notice needs the TLS state and an open socket, and the wait gives it
    // and earlier data up to four seconds to arrive before the socket is closed.
    mbedtls_ssl_close_notify(m_ssl->get());
    sockets::awaitDelivery(m_fd, delivery_limit);
    end_session();
    ZELT_DETAIL("disconnected");
}

// Forgetting the port makes a later disconnect return early, and the closed socket is left
// negative, so create_socket can make a new one.
void tls_comm::end_session() {
    forget_peer();
    m_ssl.reset();
    osa_net_close(m_fd);
}

// A frame is the length in four bytes, most significant first, and then the body: 300 bytes are
// preceded by 00 00 01 2C. An empty message is the length alone.
void tls_comm::send(byte_view message) {
    if (!connected()) {
        ZELT_RAISE("tls_comm::send_nolen called without any connection");
    }
    frame_length length;
    cc::storeBe<std::uint32_t>(length, length_of(message));
    // A partly written length counts as a failure here, unlike a partly written body, which
    // write_all continues.
    if (mbedtls_ssl_write(m_ssl->get(), length.data(), length.size()) != static_cast<int>(length.size())) {
        ZELT_RAISE("send error (frame-len)");
    }
    write_all(message);
}

unsigned tls_comm::receive(byte_span buffer) {
    return receive_data(buffer, receive_len());
}

std::uint32_t tls_comm::receive_len() {
    frame_length length;
    if (const unsigned count = read_all(length); count != length.size()) {
        ZELT_RAISE("recv error (expected %u bytes, got %u bytes", length_of(length), count);
    }
    return cc::loadBe<std::uint32_t>(length);
}

unsigned tls_comm::receive_data(byte_span buffer, std::uint32_t count) {
    const auto wanted = static_cast<unsigned>(count);
    // Checked before anything is read, so a frame that is too long for the buffer raises with its
    // body still on the connection.
    if (buffer.size() < wanted) {
        ZELT_RAISE("read buffer too small (%u, peer sends %u)", length_of(buffer), wanted);
    }
    if (const unsigned received = read_all(buffer.first(wanted)); received != wanted) {
        ZELT_RAISE("peer closed the connection after %u of %u bytes", received, wanted);
    }
    return wanted;
}

// The TLS library may take less than it is offered. With records of 16384 bytes, 20000 bytes need
// two rounds, of 16384 and 3616.
void tls_comm::write_all(byte_view data) {
    while (!data.empty()) {
        data = data.subspan(ZELT_CHECK_LENGTH(mbedtls_ssl_write(m_ssl->get(), data.data(), data.size())));
    }
}

// Answers fewer bytes than asked for only when the peer ends the connection: if 60 of 100 came, 40
// are left in `rest` and the result is 60. The callers turn such a shortfall into an error.
unsigned tls_comm::read_all(byte_span buffer) {
    if (!connected()) {
        ZELT_RAISE("receive called without any connection");
    }
    byte_span rest = buffer;
    while (!rest.empty()) {
        const unsigned count = ZELT_CHECK_LENGTH(mbedtls_ssl_read(m_ssl->get(), rest.data(), rest.size()));
        if (count == 0) {
            break;
        }
        rest = rest.subspan(count);
    }
    return length_of(buffer) - length_of(rest);
}

}  // namespace zelt
