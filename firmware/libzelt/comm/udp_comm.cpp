/*
 * Exchanges single datagrams through one socket, which the constructor obtains and `m_socket`
 * holds until `close`. There is no session: `connect` and `receive` only set the peer's address
 * and port, and `send` builds its destination from them on each call.
 */
#include "libzelt/comm/udp_comm.h"

#include <cerrno>

#include "cal/kernel/os.h"
#include "fieldbus/common/util/fieldbus_util.h"
#include "libzelt/comm/osa_net.h"
#include "libzelt/core/error.h"
#include "libzelt/core/text.h"

namespace zelt {
namespace {

constexpr int stack_pause_ms = 1000;
constexpr int send_attempts = 100;

}  // namespace

udp_comm::udp_comm() {
    while (create_listen_socket() == no_socket) {
        threadSleep(stack_pause_ms);
        ZELT_DETAIL("Waiting for network stack...");
    }
}

int udp_comm::create_listen_socket() {
    if (m_socket == no_socket) {
        m_socket = osa_net_socket(sockets::Type::Datagram);
    }
    return m_socket;
}

void udp_comm::close() {
    // Taking the descriptor and marking it gone is one atomic step, so two callers cannot both
    // close the same socket.
    int socket = m_socket.exchange(no_socket);
    osa_net_close(socket);
}

void udp_comm::listen(int port) {
    const auto local = osa_net_endpoint("0.0.0.0", port);
    const int result = local ? sockets::bind(m_socket, *local) : -1;
    // Saved before the log call, which could change errno.
    const int reason = local ? errno : EINVAL;
    ZELT_DETAIL("osa_net_bind (%d)", result);
    if (result != 0) {
        ZELT_RAISE("bind error (%d)", reason);
    }
}

std::string udp_comm::accept(bool /*accept_unverified*/) {
    ZELT_RAISE("does not make sense for udp");
}

std::string udp_comm::connect(const char* host, int port, const socket_factory& /*factory*/) {
    m_peer = host;
    m_port = port;
    return fmt("%s:%d", host, port);
}

void udp_comm::send(byte_view message) {
    const auto destination = osa_net_endpoint(m_peer.c_str(), m_port);
    // Without a valid destination the loop is skipped and the call raises. EAGAIN pauses for 1 ms
    // before the next attempt, other errors retry at once, and a partly sent datagram raises
    // without a retry.
    for (int attempt = 0; destination && attempt < send_attempts; ++attempt) {
        const int sent = sockets::sendto(m_socket, message, *destination);
        if (sent == static_cast<int>(message.size())) {
            return;
        }
        if (sent >= 0) {
            ZELT_RAISE("failed to send all data %u/%u", static_cast<unsigned>(sent), length_of(message));
        }
        if (errno == EAGAIN) {
            threadSleep(1);
        }
    }
    ZELT_RAISE("Cannot send udp to '%s'", m_peer.c_str());
}

unsigned udp_comm::receive(byte_span buffer) {
    Endpoint sender;
    const int received = sockets::recvfrom(m_socket, buffer, &sender);
    if (received < 0) {
        const int reason = errno;
        ZELT_DETAIL("osa_net_recvfrom: recvfrom, error (%d)", reason);
        ZELT_RAISE("error in recvfrom (%d)", received);
    }
    m_peer = fieldbus::common::util::FieldbusUtil::toIpString(sender.address);
    m_port = sender.port;
    return static_cast<unsigned>(received);
}

}  // namespace zelt
