// Starts the TCP/IP stack with the board's mDNS announcement, and then feeds it the received frames until the object
// is destroyed. The owner stops the stack afterwards, with `stopTcpIpStack`.
#pragma once

#include <atomic>

#include "fieldbus/tl/tcpip/facade/tcpip_stack.h"
#include "tovra/fallback_reason.h"
#include "tovra/network/worker_thread.h"

namespace tovra {

class NetworkingThread {
public:
    // The stack's link must be open.
    explicit NetworkingThread(fieldbus::tl::tcpip::facade::TcpIpStack& stack) : mStack(stack) {}
    NetworkingThread(const NetworkingThread&) = delete;
    NetworkingThread& operator=(const NetworkingThread&) = delete;
    ~NetworkingThread();

    // Throws a std::exception when the stack is not up within ten seconds. Sockets can be opened as soon as it
    // returns; the interface gets its address some seconds later.
    void startAndWaitTillInitialized(FallbackReason reason);

private:
    void run(FallbackReason reason);

    fieldbus::tl::tcpip::facade::TcpIpStack& mStack;
    std::atomic<bool> mInitialised = false;
    WorkerThread mThread{{"NetworkingThread semaphore not signaled", "NetworkingThread object destroyed"},
                         "TovraNetworkingThreadSemaphore"};
};

}  // namespace tovra
