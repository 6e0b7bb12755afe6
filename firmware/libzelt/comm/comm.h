// A transport to one peer. One task at a time may use it, and its failures are `zelt::error`.
#pragma once

#include <functional>
#include <string>

#include "libzelt/core/bytes.h"

namespace zelt {

class comm {
public:
    static constexpr int no_port = -1;
    static constexpr int no_socket = -1;

    /// Opens and connects a socket and stores it in its argument. Answers a negative TLS-library code on failure.
    using socket_factory = std::function<int(int&)>;

    comm() = default;
    comm(const comm&) = delete;
    comm& operator=(const comm&) = delete;
    virtual ~comm() = default;

    virtual void listen(int port) = 0;
    // Both answer a description of the peer. `host` is a dotted IPv4 address, and the factory may be empty.
    virtual std::string accept(bool accept_unverified) = 0;
    virtual std::string connect(const char* host, int port, const socket_factory& factory) = 0;
    virtual void disconnect() = 0;

    // One message: a datagram or a frame.
    virtual void send(byte_view message) = 0;
    virtual unsigned receive(byte_span buffer) = 0;

    // These two make the socket unless it is there.
    virtual int create_listen_socket() = 0;
    virtual int create_socket() = 0;
    [[nodiscard]] virtual int listen_socket() const = 0;
    [[nodiscard]] virtual int socket() const = 0;

    [[nodiscard]] virtual bool connected() const = 0;
    [[nodiscard]] std::string peer() const { return m_peer; }
    [[nodiscard]] int port() const { return m_port; }

protected:
    void forget_peer() {
        m_peer.clear();
        m_port = no_port;
    }

    std::string m_peer;
    int m_port = no_port;
};

}  // namespace zelt
