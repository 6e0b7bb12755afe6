/*
 * Implements the waiting, ending and error translation that the socket kinds build on. A task
 * waits by counting itself and giving up the stack lock; notifyAll posts the semaphore once for
 * each counted task.
 */
#include "fieldbus/tl/tcpip/sockets/socket.h"

#include <cerrno>
#include <tuple>

#include "fieldbus/tl/tcpip/port/stack_lock.h"

namespace fieldbus::tl::tcpip::sockets {

// setSocketOption puts the option straight into lwIP's flags, so the values must be the same bits.
static_assert(kReuseAddress == SOF_REUSEADDR && kKeepAlive == SOF_KEEPALIVE && kBroadcast == SOF_BROADCAST);

// A waiter that times out stays counted. That costs a later one a needless look, and never loses a signal.
void Condition::wait(std::chrono::milliseconds timeout) {
    // Counted while the lock is still held: a notifyAll that comes between the release and the
    // wait leaves its signal in the semaphore.
    ++mWaiters;
    port::StackLock::release();
    std::ignore = semaphoreWait(mSignal.handle(), static_cast<std::uint32_t>(timeout.count()));
    port::StackLock::acquire();
}

void Condition::notifyAll() {
    for (; mWaiters > 0; --mWaiters) {
        port::semPost(mSignal.handle());
    }
}

// A second end replaces the reason: closing a socket after disable turns ENETDOWN into EBADF. So
// release must bear being called twice.
void Socket::end(int reason) {
    mEndReason = reason;
    release();
    mReadable.notifyAll();
}

int Socket::setSocketOption(std::uint8_t& options, Level level, int option, int value) {
    if (level != Level::Socket || (option != kReuseAddress && option != kKeepAlive && option != kBroadcast)) {
        return -ENOPROTOOPT;
    }
    options = static_cast<std::uint8_t>(value != 0 ? options | option : options & ~option);
    return 0;
}

int Socket::resultOf(err_t error) {
    switch (error) {
        case ERR_OK: return 0;
        case ERR_MEM: return -ENOMEM;
        case ERR_BUF: return -ENOBUFS;
        case ERR_RTE: return -EHOSTUNREACH;
        case ERR_USE: return -EADDRINUSE;
        case ERR_ISCONN: return -EISCONN;
        case ERR_CONN:
        case ERR_CLSD: return -ENOTCONN;
        case ERR_ABRT: return -ECONNABORTED;
        case ERR_RST: return -ECONNRESET;
        case ERR_IF: return -EAGAIN;
        default: return -EINVAL;
    }
}

}  // namespace fieldbus::tl::tcpip::sockets
