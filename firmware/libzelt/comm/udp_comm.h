// Single datagrams. `receive` makes each sender the peer, so that a `send` answers it.
#pragma once

#include <atomic>

#include "libzelt/comm/comm.h"

namespace zelt {

class udp_comm final : public comm {
public:
    /// Waits for as long as the network stack gives no socket.
    udp_comm();
    ~udp_comm() override { close(); }

    void listen(int port) override;
    /// Always raises.
    std::string accept(bool accept_unverified) override;
    /// Only notes the peer.
    std::string connect(const char* host, int port, const socket_factory& factory) override;
    void disconnect() override { forget_peer(); }

    void send(byte_view message) override;
    /// Drops what does not fit the buffer.
    unsigned receive(byte_span buffer) override;

    /// The one operation that another task may call. A waiting `receive` then raises.
    void close();

    int create_listen_socket() override;
    int create_socket() override { return no_socket; }
    [[nodiscard]] int listen_socket() const override { return m_socket; }
    [[nodiscard]] int socket() const override { return no_socket; }
    [[nodiscard]] bool connected() const override { return false; }

private:
    std::atomic<int> m_socket = no_socket;
};

}  // namespace zelt
