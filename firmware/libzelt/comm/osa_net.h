// The security library's way to the TCP/IP stack's sockets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "fieldbus/tl/tcpip/sockets/sockets.h"

namespace zelt {

namespace sockets = fieldbus::tl::tcpip::sockets;
using fieldbus::tl::tcpip::Endpoint;

/// Negative on failure. A datagram socket may broadcast.
[[nodiscard]] int osa_net_socket(sockets::Type type);
/// Closes the socket unless it is negative, and leaves it negative.
void osa_net_close(int& socket);
/// Nothing for a host that is no dotted IPv4 address, or a port outside 0 to 65535.
[[nodiscard]] std::optional<Endpoint> osa_net_endpoint(const char* host, int port);

// These make a stream socket in `socket` if it is negative. They answer 0, or a TLS-library code with the socket
// closed.

/// Tries three times.
[[nodiscard]] int osa_tls_connect(int& socket, const char* host, int port);
/// Waits up to a minute for the network stack to come up.
[[nodiscard]] int osa_tls_listen(int& socket, int port);

/// Answers 0, or a TLS-library code.
[[nodiscard]] int osa_tls_accept(int listener, int& socket, Endpoint& client);

// The TLS library's callbacks. The context points at the socket, and they answer a count or a TLS-library code.
int osa_tls_send(void* context, const unsigned char* data, std::size_t length);
int osa_tls_recv(void* context, unsigned char* buffer, std::size_t length);
/// Waits `timeout` milliseconds at most, or without end for 0, and answers MBEDTLS_ERR_SSL_TIMEOUT when nothing came.
int osa_tls_recv_timeout(void* context, unsigned char* buffer, std::size_t length, std::uint32_t timeout);

}  // namespace zelt
