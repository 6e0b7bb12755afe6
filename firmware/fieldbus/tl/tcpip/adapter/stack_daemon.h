// The stack's own task. It lives as long as this object, and never ends inside the stack.
#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include "cal/timer/timer.h"
#include "fieldbus/tl/tcpip/port/kernel_hooks.h"

namespace fieldbus::tl::tcpip::adapter {

class StackDaemon {
public:
    // Runs `work` under the stack lock, 100 times a second and whenever it is woken. Throws when it cannot start.
    explicit StackDaemon(std::function<void()> work);
    // Waits for the task, so the caller must not hold the stack lock.
    ~StackDaemon();

    void wake();

private:
    void run();

    std::function<void()> mWork;
    std::atomic<bool> mStop = false;
    port::Semaphore mEvent{"tcpevent"};
    port::Semaphore mDone{"tcpdone"};
    std::unique_ptr<cal::ITimer> mTimer;
    ThreadHandle mThread = nullptr;
};

}  // namespace fieldbus::tl::tcpip::adapter
