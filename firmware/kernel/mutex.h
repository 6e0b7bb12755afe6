// A mutex that nests, and whose owner inherits the priority of its most urgent waiter. For tasks only.
// While the kernel does not run there is nobody to exclude, and every operation succeeds without effect.
#pragma once

#include <cstdint>

#include "kernel/wait_queue.h"

namespace os {

class Mutex {
public:
    // The name must outlive the mutex.
    constexpr explicit Mutex(const char* name) : mQueue(WaitQueue::Kind::Mutex, name) {}
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    // ObjectDeleted, or why the caller may not block.
    [[nodiscard]] Error lock();
    // WouldBlock when another task holds it.
    [[nodiscard]] Error tryLock();
    // NotOwner when the caller does not hold it.
    [[nodiscard]] Error unlock();
    // Takes it from its owner and sends all waiters away with ObjectDeleted, so that the mutex can be destroyed.
    void abandon();

    // For the scheduler, with interrupts masked.
    static Priority priorityDueTo(const Task& owner);
    static void releaseAllOf(Task& owner);

private:
    void giveTo(Task& task);
    void takeFromOwner();
    void passOn();

    WaitQueue mQueue;
    std::uint32_t mDepth = 0;
    Mutex* mNextOfOwner = nullptr;
};

// Holds a mutex for a scope, where a refusal can only be a fault of the program and so is fatal.
class MutexGuard {
public:
    explicit MutexGuard(Mutex& mutex);
    MutexGuard(const MutexGuard&) = delete;
    MutexGuard& operator=(const MutexGuard&) = delete;
    ~MutexGuard();

private:
    Mutex& mMutex;
};

}  // namespace os
