// What the kinds of socket share. All of it needs the stack lock, taken once, and answers failures as a negated errno.
#pragma once

#include <chrono>

#include <lwip/err.h>
#include <lwip/ip.h>

#include "fieldbus/tl/tcpip/port/kernel_hooks.h"
#include "fieldbus/tl/tcpip/sockets/sockets.h"

namespace fieldbus::tl::tcpip::sockets {

// Lets tasks wait, with the stack lock released, for a change. A waiter must check afterwards what it waited for.
class Condition {
public:
    // A time-out of zero waits without end.
    void wait(std::chrono::milliseconds timeout = {});
    void notifyAll();

private:
    port::Semaphore mSignal{"socket"};
    int mWaiters = 0;
};

// Constructors throw std::bad_alloc when the stack or the kernel has no room.
class Socket {
public:
    Socket() = default;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    virtual ~Socket() = default;

    virtual int bind(Endpoint local) = 0;
    virtual int setOption(Level level, int option, int value) = 0;

    // Lets go of the stack and wakes the waiting tasks, whose calls then fail with `reason`.
    void end(int reason);
    // 0 while the socket is usable.
    [[nodiscard]] int endReason() const { return mEndReason; }

protected:
    virtual void release() = 0;

    static int setSocketOption(std::uint8_t& options, Level level, int option, int value);
    static int resultOf(err_t error);

    Condition mReadable;

private:
    int mEndReason = 0;
};

}  // namespace fieldbus::tl::tcpip::sockets
