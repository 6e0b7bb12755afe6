// One-time initialisation, of static locals and through __gthread_once. Each has its own lock, so one constructor may
// wait for another task that is busy with another.
#include <bits/gthr.h>
#include <cxxabi.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <gsl/util>

#include "board/runtime/context.h"

namespace {

class Once {
public:
    Once(unsigned char& locked, unsigned char& done) : mLocked(locked), mDone(done) {}

    // True when the caller is the one to initialise, and so holds the lock.
    bool begin() {
        while (mDone == 0) {
            if (mLocked.exchange(1) != 0) {
                waitForTheOther();
            } else if (mDone == 0) {
                return true;
            } else {
                // The other finished between our two looks.
                unlock();
            }
        }
        return false;
    }

    void markDone() { mDone = 1; }
    void unlock() { mLocked = 0; }

private:
    static void waitForTheOther() {
        if (board::inIllegalContext()) {
            std::abort();
        }
        os::delay(1);
    }

    std::atomic_ref<unsigned char> mLocked;
    std::atomic_ref<unsigned char> mDone;
};

// Compiled code tests bit 0 of a guard by itself; the other bytes are ours.
Once onceOf(abi::__guard* guard) {
    auto* bytes = reinterpret_cast<unsigned char*>(guard);
    return {bytes[1], bytes[0]};
}

}  // namespace

int abi::__cxa_guard_acquire(__guard* guard) {
    return onceOf(guard).begin() ? 1 : 0;
}

void abi::__cxa_guard_release(__guard* guard) noexcept {
    onceOf(guard).markDone();
    onceOf(guard).unlock();
}

void abi::__cxa_guard_abort(__guard* guard) noexcept {
    onceOf(guard).unlock();
}

int __gthread_once(__gthread_once_t* state, void (*function)()) {
    if (state == nullptr || function == nullptr) {
        return EINVAL;
    }
    if (Once once(state->__locked, state->__done); once.begin()) {
        const auto unlock = gsl::finally([&once] { once.unlock(); });
        function();
        once.markDone();
    }
    return 0;
}
