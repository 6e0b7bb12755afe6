/*
 * Opens, connects, listens on and closes stream sockets for the TLS library, and turns the stack's
 * errno values into that library's codes. The caller owns each socket as an int that is passed by
 * reference and is negative while there is none. Connect and listen fill it when needed, and
 * closing resets it. The transfer callbacks get a pointer to an int of this kind and read it anew
 * on each call, so a transfer after a close ends as an invalid context instead of reaching a stale
 * descriptor.
 */
#include "libzelt/comm/osa_net.h"

#include <mbedtls/net_sockets.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <tuple>
#include <utility>

#include "cal/kernel/os.h"
#include "fieldbus/common/util/fieldbus_util.h"
#include "libzelt/core/log.h"

namespace zelt {
namespace {

using sockets::Level;

// Counts the tries to make the socket and, separately, the tries to connect it. If no socket can
// be made, the caller has its answer after 3 * 50 + 50 + 50 = 250 ms of pauses.
constexpr int connect_attempts = 3;
constexpr int connect_pause_ms = 50;
// 600 tries with 100 ms between them make the minute that listening waits for the network.
constexpr int listen_attempts = 600;
constexpr int listen_pause_ms = 100;
constexpr int listen_backlog = 10;

// A silent peer is probed after 30 s and then every 5 s. With three unanswered probes the
// connection is given up after about 30 + 3 * 5 = 45 s.
constexpr int keep_alive_idle_seconds = 30;
constexpr int keep_alive_interval_seconds = 5;
constexpr int keep_alive_probes = 3;

// A socket that is there already skips the loop and is kept.
bool make_client_socket(int& socket) {
    for (int attempt = 0; attempt < connect_attempts && socket < 0; ++attempt) {
        socket = osa_net_socket(sockets::Type::Stream);
        if (socket < 0) {
            ZELT_PROGRESS("osa_tls_connect: socket failed, retrying...");
            threadSleep(connect_pause_ms);
        }
    }
    // This pause is taken on success too, so even a good connect starts 50 ms late.
    threadSleep(connect_pause_ms);
    return socket >= 0;
}

// Finds a server that has vanished without a word, sooner than the transport's limit on a silent one would.
void watch_for_dead_peer(int socket) {
    // The results are dropped because the connection works without these options; a refusal merely
    // delays the discovery of a dead peer. The switch itself comes last, when the times are in
    // place.
    std::ignore = sockets::setsockopt(socket, Level::Tcp, sockets::kKeepAliveIdleSeconds, keep_alive_idle_seconds);
    std::ignore =
        sockets::setsockopt(socket, Level::Tcp, sockets::kKeepAliveIntervalSeconds, keep_alive_interval_seconds);
    std::ignore = sockets::setsockopt(socket, Level::Tcp, sockets::kKeepAliveProbes, keep_alive_probes);
    std::ignore = sockets::setsockopt(socket, Level::Socket, sockets::kKeepAlive, 1);
}

bool make_listening_socket(int& socket) {
    for (int attempt = 0; attempt < listen_attempts && socket < 0; ++attempt) {
        socket = osa_net_socket(sockets::Type::Stream);
        if (socket < 0) {
            const int reason = errno;
            ZELT_DETAIL("socket error (%d)", reason);
            // Only a network that is down is worth waiting for. Any other reason, such as a lack
            // of descriptors, ends the loop at once.
            if (reason != ENETDOWN) {
                break;
            }
            threadSleep(listen_pause_ms);
        }
    }
    return socket >= 0;
}

/// `line` formats errno with one %d.
int give_up(int& socket, const char* line, int code) {
    // Has to come before the close, which may overwrite errno.
    ZELT_DETAIL(line, errno);
    osa_net_close(socket);
    return code;
}

bool is_reset(int reason) {
    return reason == EPIPE || reason == ECONNRESET;
}

// A transfer's failure lines, whole for each direction; each takes the function, the length, the result, errno and
// its text.
struct transfer_lines {
    const char* function;
    const char* failed;
    const char* reset;
};

constexpr transfer_lines receive_lines{
    "osa_tls_recv",
    "%s: ERROR: tried to recv %d bytes, ret: %d errno: %d (%s)",
    "%s: ERROR: tried to recv %d bytes, ret: %d errno: %d (%s) -- MBEDTLS_ERR_NET_CONN_RESET",
};
constexpr transfer_lines send_lines{
    "osa_tls_send",
    "%s: ERROR: tried to send %d bytes, ret: %d errno: %d (%s)",
    "%s: ERROR: tried to send %d bytes, ret: %d errno: %d (%s) -- MBEDTLS_ERR_NET_CONN_RESET",
};

// A reset takes precedence over `code`, so the TLS library learns that the peer is gone whatever
// the caller proposed. `reason` is passed in because errno may have changed by the time it is
// logged.
int report_transfer(const transfer_lines& lines, std::size_t length, int reason, int code) {
    const bool reset = is_reset(reason);
    ZELT_DETAIL(reset ? lines.reset : lines.failed, lines.function, static_cast<int>(length), -1, reason,
                std::strerror(reason));
    return reset ? MBEDTLS_ERR_NET_CONN_RESET : code;
}

// Shared by both receive callbacks, which differ in how long they wait and in what they answer
// when nothing came.
int receive(void* context, cc::ByteSpan buffer, std::chrono::milliseconds timeout, int on_timeout) {
    const int socket = *static_cast<const int*>(context);
    if (socket < 0) {
        return MBEDTLS_ERR_NET_INVALID_CONTEXT;
    }
    // 0 is passed on as well: the TLS library takes it for the end of the connection, not for an
    // error.
    if (const int received = sockets::recv(socket, buffer, timeout); received >= 0) {
        return received;
    }
    const int reason = errno;
    if (reason == EAGAIN || reason == ETIMEDOUT) {
        return on_timeout;
    }
    return report_transfer(receive_lines, buffer.size(), reason, MBEDTLS_ERR_NET_RECV_FAILED);
}

}  // namespace

int osa_net_socket(sockets::Type type) {
    const int socket = sockets::socket(type);
    // Kept across the socket option and the log call, either of which may change errno.
    // make_listening_socket reads errno after this function to decide whether to wait.
    const int reason = errno;
    if (socket >= 0 && type == sockets::Type::Datagram) {
        std::ignore = sockets::setsockopt(socket, Level::Socket, sockets::kBroadcast, 1);
    }
    ZELT_DETAIL("created socket of type %d, ret %d", static_cast<int>(type), socket);
    errno = reason;
    return socket;
}

void osa_net_close(int& socket) {
    if (socket >= 0) {
        // The caller's variable is negative before the close begins, so a second call does
        // nothing.
        sockets::close(std::exchange(socket, -1));
    }
}

std::optional<Endpoint> osa_net_endpoint(const char* host, int port) {
    const auto address = fieldbus::common::util::FieldbusUtil::fromIpString(host);
    // The range is checked before the cast below, which would turn 65536 into port 0.
    if (!address || port < 0 || port > std::numeric_limits<std::uint16_t>::max()) {
        return std::nullopt;
    }
    return Endpoint{*address, static_cast<std::uint16_t>(port)};
}

int osa_tls_connect(int& socket, const char* host, int port) {
    if (!make_client_socket(socket)) {
        ZELT_PROGRESS("osa_tls_connect: socket FAILED");
        threadSleep(connect_pause_ms);
        return MBEDTLS_ERR_NET_SOCKET_FAILED;
    }
    ZELT_DETAIL("osa_tls_connect: socket OK");

    // Parsed once, outside the loop. A bad host or port still goes through all three rounds with
    // their pauses and ends as a failed connect.
    const auto server = osa_net_endpoint(host, port);
    for (int attempt = 0; attempt < connect_attempts; ++attempt) {
        if (server && sockets::connect(socket, *server) == 0) {
            ZELT_DETAIL("osa_tls_connect: connect OK");
            watch_for_dead_peer(socket);
            return 0;
        }
        ZELT_PROGRESS("osa_tls_connect: connect failed, trying...");
        threadSleep(connect_pause_ms);
    }
    ZELT_PROGRESS("osa_tls_connect: connect FAILED");
    osa_net_close(socket);
    return MBEDTLS_ERR_NET_CONNECT_FAILED;
}

int osa_tls_listen(int& socket, int port) {
    if (!make_listening_socket(socket)) {
        return MBEDTLS_ERR_NET_SOCKET_FAILED;
    }
    // Must precede the bind, which it affects: without it, a port with connections left over from
    // an earlier run could be refused.
    if (sockets::setsockopt(socket, Level::Socket, sockets::kReuseAddress, 1) != 0) {
        return give_up(socket, "setsockopt: error (%d)", MBEDTLS_ERR_NET_SOCKET_FAILED);
    }
    // The zero address accepts connections on every interface.
    const auto local = osa_net_endpoint("0.0.0.0", port);
    if (!local || sockets::bind(socket, *local) != 0) {
        return give_up(socket, "bind error (%d)", MBEDTLS_ERR_NET_BIND_FAILED);
    }
    if (sockets::listen(socket, listen_backlog) != 0) {
        return give_up(socket, "listen error (%d)", MBEDTLS_ERR_NET_LISTEN_FAILED);
    }
    return 0;
}

int osa_tls_accept(int listener, int& socket, Endpoint& client) {
    // Overwrites `socket` even on failure, which leaves it negative. The listener stays open in
    // both cases.
    socket = sockets::accept(listener, &client);
    if (socket >= 0) {
        return 0;
    }
    if (const int reason = errno; reason == EOPNOTSUPP) {
        ZELT_DETAIL("wrong socket type for '%s'", "osa_tls_accept");
    } else {
        ZELT_DETAIL("accept failed (%d)", reason);
    }
    return MBEDTLS_ERR_NET_ACCEPT_FAILED;
}

int osa_tls_send(void* context, const unsigned char* data, std::size_t length) {
    const int socket = *static_cast<const int*>(context);
    if (socket < 0) {
        return MBEDTLS_ERR_NET_INVALID_CONTEXT;
    }
    // May be less than `length`; the TLS library then calls again for the rest.
    if (const int sent = sockets::send(socket, {data, length}); sent > 0) {
        return sent;
    }
    const int reason = errno;
    if (reason == EINTR || reason == EAGAIN) {
        return MBEDTLS_ERR_SSL_WANT_WRITE;
    }
    // Lack of buffers passes, so the library is told to try again, as for EAGAIN above. Unlike
    // that case, it is logged.
    const bool short_of_memory = reason == ENOMEM || reason == ENOBUFS;
    return report_transfer(send_lines, length, reason,
                           short_of_memory ? MBEDTLS_ERR_SSL_WANT_WRITE : MBEDTLS_ERR_NET_SEND_FAILED);
}

int osa_tls_recv(void* context, unsigned char* buffer, std::size_t length) {
    // The empty timeout is 0 ms, which waits without end.
    return receive(context, {buffer, length}, {}, MBEDTLS_ERR_SSL_WANT_READ);
}

int osa_tls_recv_timeout(void* context, unsigned char* buffer, std::size_t length, std::uint32_t timeout) {
    return receive(context, {buffer, length}, std::chrono::milliseconds(timeout), MBEDTLS_ERR_SSL_TIMEOUT);
}

}  // namespace zelt
