// A lock for short sections that are rarely contended. It is not recursive.
#pragma once

#include <atomic>

#include "cal/kernel/os.h"

namespace cmb::hostinfra {

class SpinLock {
public:
    // Sleeps between tries, or a less urgent holder would never get to release it.
    void lock() {
        while (!tryLock()) {
            threadSleep(kRetryMs);
        }
    }

    [[nodiscard]] bool tryLock() { return !mTaken.exchange(true); }
    void unlock() { mTaken = false; }

private:
    static constexpr int kRetryMs = 5;

    std::atomic<bool> mTaken{false};
};

}  // namespace cmb::hostinfra
