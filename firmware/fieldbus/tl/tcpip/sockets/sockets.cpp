/*
 * Offers the socket calls by number, in the style of -1 with errno. Each one runs as a step inside
 * call, which holds the stack lock, and most go through callOn, which looks up the number and
 * checks the socket's state and kind first. The steps answer negated errno values, which call
 * translates at the end. A step that blocks gives up the lock while it sleeps, so other tasks can
 * use or close the same socket meanwhile.
 */
#include "fieldbus/tl/tcpip/sockets/sockets.h"

#include <cerrno>
#include <new>

#include "fieldbus/tl/tcpip/port/stack_lock.h"
#include "fieldbus/tl/tcpip/sockets/datagram_socket.h"
#include "fieldbus/tl/tcpip/sockets/listening_socket.h"
#include "fieldbus/tl/tcpip/sockets/socket_table.h"
#include "fieldbus/tl/tcpip/sockets/stream_socket.h"

namespace fieldbus::tl::tcpip::sockets {
namespace {

// Runs a step that answers a result or a negated errno.
template <typename Step>
int call(Step step) {
    // Stands when the step throws std::bad_alloc before it can answer.
    int result = -ENOMEM;
    try {
        // Lives inside the try block, so the lock is free again before errno is set. References
        // that a step holds are dropped earlier, still under the lock, as the sockets' destructors
        // need.
        const port::StackLock lock;
        result = step();
    } catch (const std::bad_alloc&) {
    }
    if (result < 0) {
        errno = -result;
        return -1;
    }
    return result;
}

// The call shares the socket, which so survives a close by another task while the call waits.
template <typename Kind, typename Step>
int callOn(int descriptor, Step step) {
    return call([&] {
        const std::shared_ptr<Socket> found = socketTable().find(descriptor);
        if (!found) {
            return -EBADF;
        }
        // Must come before the step: an ended socket has let go of its control block, and the
        // steps use it without a check.
        if (found->endReason() != 0) {
            return -found->endReason();
        }
        // A number of the wrong kind, such as a datagram socket given to recv, fails with
        // EOPNOTSUPP. With Kind as Socket, every kind passes.
        auto* const socket = dynamic_cast<Kind*>(found.get());
        return socket != nullptr ? step(*socket) : -EOPNOTSUPP;
    });
}

}  // namespace

int socket(Type type) {
    return call([&] {
        if (!socketTable().isEnabled()) {
            return -ENETDOWN;
        }
        if (type == Type::Stream) {
            return socketTable().add(std::make_shared<StreamSocket>());
        }
        return socketTable().add(std::make_shared<DatagramSocket>());
    });
}

int setsockopt(int descriptor, Level level, int option, int value) {
    return callOn<Socket>(descriptor, [&](Socket& socket) { return socket.setOption(level, option, value); });
}

int bind(int descriptor, Endpoint local) {
    return callOn<Socket>(descriptor, [&](Socket& socket) { return socket.bind(local); });
}

int close(int descriptor) {
    // Does not go through callOn, which turns ended sockets away: after disable their numbers
    // could then never be freed.
    return call([&] { return socketTable().remove(descriptor) ? 0 : -EBADF; });
}

int listen(int descriptor, int backlog) {
    return callOn<StreamSocket>(descriptor, [&](StreamSocket& stream) {
        // The listener takes over the stream's number only once it listens. After a failure the
        // number still names the stream; after success a second listen fails with EOPNOTSUPP, as
        // the number no longer names a stream.
        auto listener = std::make_shared<ListeningSocket>(backlog);
        const int result = listener->takeOver(stream);
        if (result == 0) {
            socketTable().replace(descriptor, std::move(listener));
        }
        return result;
    });
}

int accept(int descriptor, Endpoint* peer) {
    return callOn<ListeningSocket>(descriptor, [&](ListeningSocket& listener) {
        std::shared_ptr<StreamSocket> connection = listener.accept();
        if (!connection) {
            // A close by another task during the wait leads here, with EBADF as the reason.
            return -listener.endReason();
        }
        if (peer != nullptr) {
            *peer = connection->peer();
        }
        // With a full table this answers -EMFILE, and the connection is given up, not put back in
        // the queue.
        return socketTable().add(std::move(connection));
    });
}

int connect(int descriptor, Endpoint peer) {
    return callOn<StreamSocket>(descriptor, [&](StreamSocket& stream) { return stream.connect(peer); });
}

int send(int descriptor, cc::ByteView data, std::chrono::milliseconds timeout) {
    return callOn<StreamSocket>(descriptor, [&](StreamSocket& stream) { return stream.send(data, timeout); });
}

int recv(int descriptor, cc::ByteSpan buffer, std::chrono::milliseconds timeout) {
    return callOn<StreamSocket>(descriptor, [&](StreamSocket& stream) { return stream.receive(buffer, timeout); });
}

int awaitDelivery(int descriptor, std::chrono::milliseconds timeout) {
    return callOn<StreamSocket>(descriptor, [&](StreamSocket& stream) { return stream.awaitDelivery(timeout); });
}

int sendto(int descriptor, cc::ByteView datagram, Endpoint destination) {
    return callOn<DatagramSocket>(descriptor,
                                  [&](DatagramSocket& socket) { return socket.send(datagram, destination); });
}

int recvfrom(int descriptor, cc::ByteSpan buffer, Endpoint* sender) {
    // Has no time-out: it waits until a datagram comes or the socket ends.
    return callOn<DatagramSocket>(descriptor, [&](DatagramSocket& socket) { return socket.receive(buffer, sender); });
}

}  // namespace fieldbus::tl::tcpip::sockets
