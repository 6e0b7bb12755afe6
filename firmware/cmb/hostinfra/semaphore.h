// A named counting semaphore. Core 0 only; every failure throws std::system_error.
#pragma once

#include <cstdint>
#include <string>

#include "cal/kernel/os.h"

namespace cmb::hostinfra {

class Semaphore {
public:
    Semaphore(std::uint32_t count, const std::string& name);
    ~Semaphore();
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    // Without a time limit.
    void wait();
    void signal();

private:
    SemaphoreHandle mHandle = nullptr;
};

}  // namespace cmb::hostinfra
