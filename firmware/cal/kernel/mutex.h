// A named, nesting mutex as an object, for std::lock_guard and std::unique_lock. It needs no heap, so it may have
// static storage. Using it from an interrupt handler or core 1, or unlocking another task's hold, is a fatal stop.
#pragma once

#include <mutex>

#include "kernel/mutex.h"

namespace cal {

class Mutex {
public:
    // The name must outlive the mutex.
    constexpr explicit Mutex(const char* name) : mMutex(name) {}

    void lock();
    [[nodiscard]] bool try_lock();
    void unlock();

private:
    os::Mutex mMutex;
};

}  // namespace cal
