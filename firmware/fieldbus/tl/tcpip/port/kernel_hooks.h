// The stack's mutexes and semaphores. A failure is reported on the port's logger, followed by the object's name.
#pragma once

#include <new>

#include "cal/kernel/os.h"

namespace fieldbus::tl::tcpip::port {

inline constexpr int kNoTimeout = -1;

// Null on failure.
[[nodiscard]] MutexHandle mutCreate(const char* name);
// Always leaves the handle null.
void mutDelete(MutexHandle* handle);
// Waits only with kNoTimeout; any other time-out tries once. Answers 0, or -1 with errno.
int mutPend(MutexHandle handle, int timeout);
void mutPost(MutexHandle handle);

// Null on failure.
[[nodiscard]] SemaphoreHandle semCreate(const char* name);
// Always leaves the handle null.
void semDelete(SemaphoreHandle* handle);
// Sets errno on failure.
void semPend(SemaphoreHandle handle);
void semPost(SemaphoreHandle handle);

// Ends the thread's `threadSleep`.
void taskSemPost(ThreadHandle thread);

class Semaphore {
public:
    explicit Semaphore(const char* name) : mHandle(semCreate(name)) {
        if (mHandle == nullptr) {
            throw std::bad_alloc();
        }
    }

    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;
    ~Semaphore() { semDelete(&mHandle); }

    [[nodiscard]] SemaphoreHandle handle() const { return mHandle; }

private:
    SemaphoreHandle mHandle;
};

}  // namespace fieldbus::tl::tcpip::port
