// The one recursive lock around all of the stack, its interfaces and its sockets.
#pragma once

namespace fieldbus::tl::tcpip::port {

class StackLock {
public:
    StackLock() { acquire(); }
    ~StackLock() { release(); }
    StackLock(const StackLock&) = delete;
    StackLock& operator=(const StackLock&) = delete;

    static void acquire();
    static void release();
};

}  // namespace fieldbus::tl::tcpip::port
