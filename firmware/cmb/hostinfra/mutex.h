// A named recursive mutex, for std::lock_guard. Core 0 only; every failure throws std::system_error.
#pragma once

#include <mutex>
#include <string>

#include "cal/kernel/os.h"

namespace cmb::hostinfra {

class Mutex {
public:
    explicit Mutex(const std::string& name);
    ~Mutex();
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void lock();
    // False when another thread holds it.
    [[nodiscard]] bool tryLock();
    void unlock();

private:
    MutexHandle mHandle = nullptr;
};

}  // namespace cmb::hostinfra
