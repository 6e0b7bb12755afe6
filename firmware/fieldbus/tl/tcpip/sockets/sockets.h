// Blocking IPv4 sockets in the BSD manner, numbered from 1. Any task may call them.
//
// A failure answers -1 and sets errno. Closing a socket from another task ends the calls that wait on it with EBADF.
// While the stack is stopped no socket can be made, and those that were open fail with ENETDOWN until they are closed.
#pragma once

#include <chrono>

#include "cc/bytes.h"
#include "fieldbus/tl/tcpip/endpoint.h"

namespace fieldbus::tl::tcpip::sockets {

enum class Type { Datagram = 1, Stream = 2 };

enum class Level { Socket, Tcp };

// Of Level::Socket; 0 turns them off.
inline constexpr int kReuseAddress = 0x04;
inline constexpr int kKeepAlive = 0x08;
inline constexpr int kBroadcast = 0x20;
// Of Level::Tcp.
inline constexpr int kKeepAliveProbes = 6;
inline constexpr int kKeepAliveIdleSeconds = 7;
inline constexpr int kKeepAliveIntervalSeconds = 8;

[[nodiscard]] int socket(Type type);
[[nodiscard]] int setsockopt(int descriptor, Level level, int option, int value);
[[nodiscard]] int bind(int descriptor, Endpoint local);
// Never waits: what has been sent but not acknowledged is delivered in the background.
int close(int descriptor);

[[nodiscard]] int listen(int descriptor, int backlog);
// Answers the socket of the new connection. `peer` may be null.
[[nodiscard]] int accept(int descriptor, Endpoint* peer);
// May be tried again after a failure.
[[nodiscard]] int connect(int descriptor, Endpoint peer);
// Waits until all of the data is queued, and answers its size. Small writes are not held back. With a `timeout` other
// than zero, data that is not all queued by then fails with ETIMEDOUT and resets the connection: a peer that has
// stopped reading would otherwise hold the sender for as long as its stack answers, and what was queued may never be
// taken.
[[nodiscard]] int send(int descriptor, cc::ByteView data, std::chrono::milliseconds timeout = {});
// Waits for at least one byte, for `timeout` at most unless that is zero, and fails with EAGAIN when none came.
// Answers 0 when the peer has closed.
[[nodiscard]] int recv(int descriptor, cc::ByteSpan buffer, std::chrono::milliseconds timeout = {});
// Waits until the peer has acknowledged everything; ETIMEDOUT when it does not.
int awaitDelivery(int descriptor, std::chrono::milliseconds timeout);

[[nodiscard]] int sendto(int descriptor, cc::ByteView datagram, Endpoint destination);
// Drops what does not fit the buffer. `sender` may be null.
[[nodiscard]] int recvfrom(int descriptor, cc::ByteSpan buffer, Endpoint* sender);

}  // namespace fieldbus::tl::tcpip::sockets
