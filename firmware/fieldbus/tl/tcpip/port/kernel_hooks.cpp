/*
 * Turns the kernel's mutex and semaphore calls into the handles, return codes and errno values
 * that the stack's callers expect. Failures to create, delete, unlock or signal go through the
 * report overloads as two log entries, the message and then the object's name. Waits pass their
 * result through statusOf instead, and only a refused mutex lock is logged as well.
 */
#include "fieldbus/tl/tcpip/port/kernel_hooks.h"

#include <cerrno>

#include "fieldbus/tl/tcpip/port/log_hooks.h"
#include "soc/cpu.h"

namespace fieldbus::tl::tcpip::port {
namespace {

void report(const char* failure, const char* name) {
    WriteLog(LogSeverity::Error, failure);
    WriteLog(LogSeverity::Error, name != nullptr ? name : "");
}

// A null handle is never asked for its name; the second entry is then empty.
void report(const char* failure, MutexHandle handle) {
    report(failure, handle != nullptr ? mutexName(handle) : "");
}

void report(const char* failure, SemaphoreHandle handle) {
    report(failure, handle != nullptr ? semaphoreName(handle) : "");
}

// On success errno keeps its old value, so look at it only after -1.
int statusOf(OsResult result) {
    switch (result) {
        case OsResult::Ok: return 0;
        case OsResult::BadArgument: errno = EINVAL; break;
        case OsResult::NoMemory: errno = ENOMEM; break;
        case OsResult::Timeout: errno = EAGAIN; break;
        case OsResult::Refused: errno = EIO; break;
    }
    return -1;
}

}  // namespace

MutexHandle mutCreate(const char* name) {
    MutexHandle handle = nullptr;
    // Mutexes are made on core 0 alone. On another core the kernel is not even asked, and the
    // caller gets null and the same report.
    if (soc::coreId() != 0 || mutexCreate(&handle, name) != OsResult::Ok) {
        report("Mutex creation failed in mutCreate().", name);
    }
    return handle;
}

void mutDelete(MutexHandle* handle) {
    if (mutexDelete(*handle) != OsResult::Ok) {
        // The name is read through the handle, so the report must come before the handle is
        // cleared.
        report("Mutex delete failed in mutDelete().", *handle);
    }
    *handle = nullptr;
}

int mutPend(MutexHandle handle, int timeout) {
    const OsResult result = timeout == kNoTimeout ? mutexLock(handle) : mutexTryLock(handle);
    if (result == OsResult::Refused) {
        report("Mutex lock failed with unknown error in mutPend().", handle);
    }
    return statusOf(result);
}

void mutPost(MutexHandle handle) {
    if (mutexUnlock(handle) != OsResult::Ok) {
        report("Mutex unlock failed in mutPost().", handle);
    }
}

SemaphoreHandle semCreate(const char* name) {
    SemaphoreHandle handle = nullptr;
    if (semaphoreCreate(&handle, 0, name) != OsResult::Ok) {
        report("Semaphore creation failed in semCreate().", name);
    }
    return handle;
}

void semDelete(SemaphoreHandle* handle) {
    if (semaphoreDelete(*handle) != OsResult::Ok) {
        report("Semaphore delete failed in semDelete().", *handle);
    }
    *handle = nullptr;
}

void semPend(SemaphoreHandle handle) {
    statusOf(semaphoreWait(handle, kWaitForever));
}

void semPost(SemaphoreHandle handle) {
    if (semaphoreSignal(handle) != OsResult::Ok) {
        report("Semaphore signal failed in semPost().", handle);
    }
}

void taskSemPost(ThreadHandle thread) {
    // A null thread is passed over.
    if (thread != nullptr) {
        semaphoreSignal(threadSemaphore(thread));
    }
}

}  // namespace fieldbus::tl::tcpip::port
