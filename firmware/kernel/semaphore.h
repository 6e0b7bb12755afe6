// A counting semaphore. Interrupt handlers may signal it and try it; only tasks may wait.
#pragma once

#include <cstdint>

#include "kernel/wait_queue.h"

namespace os {

class Semaphore {
public:
    // The name must outlive the semaphore.
    constexpr explicit Semaphore(const char* name, std::uint32_t count = 0)
        : mQueue(WaitQueue::Kind::Semaphore, name), mCount(count) {}
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    // Timeout, ObjectDeleted, or why the caller may not block.
    [[nodiscard]] Error wait(Ticks timeout = kForever);
    // WouldBlock when the count is 0.
    [[nodiscard]] Error tryWait();
    // Releases the most urgent waiter. Overflow when the count is at its limit.
    Error signal();
    // Sends all waiters away with ObjectDeleted, so that the semaphore can be destroyed.
    void abandon();

private:
    WaitQueue mQueue;
    std::uint32_t mCount;
};

}  // namespace os
