#include "fs/port/lock.h"

#include "fs/port/port.h"
#include "kernel/task.h"

namespace fs {
namespace {

[[noreturn]] void stop(const char* call, const char* name, FatalCode code, OsResult result) {
    DoruduRIVPrintf("%s() failed for '%s'\n", call, name);
    DoruduRIVError(code, static_cast<int>(result));
}

void checkHandle(SemaphoreHandle handle, const char* function, FatalCode code) {
    if (handle == nullptr) {
        DoruduRIVPrintf("Invalid mutex or semaphore handle in %s().\n", function);
        DoruduRIVError(code, 0);
    }
}

}  // namespace

void semCreate(FsLockRecord& lock, const char* name) {
    lock.owner = nullptr;
    lock.nesting = 0;
    if (const OsResult result = semaphoreCreate(&lock.handle, 1, name); result != OsResult::Ok) {
        stop("semaphoreCreate", name, FatalCode::SemaphoreCreate, result);
    }
}

void semDelete(SemaphoreHandle& handle) {
    checkHandle(handle, "semDelete", FatalCode::DeleteInvalidHandle);
    if (const OsResult result = semaphoreDelete(handle); result != OsResult::Ok) {
        stop("semaphoreDelete", semaphoreName(handle), FatalCode::SemaphoreDelete, result);
    }
    handle = nullptr;
}

void semPost(SemaphoreHandle handle) {
    checkHandle(handle, "semPost", FatalCode::PostInvalidHandle);
    if (const OsResult result = semaphoreSignal(handle); result != OsResult::Ok) {
        stop("semaphoreSignal", semaphoreName(handle), FatalCode::SemaphorePost, result);
    }
}

bool semPend(SemaphoreHandle handle, bool wait) {
    checkHandle(handle, "semPend", FatalCode::PendInvalidHandle);
    const OsResult result = wait ? semaphoreWait(handle, kWaitForever) : semaphoreTryWait(handle);
    if (result != OsResult::Ok && result != OsResult::Timeout) {
        stop("semaphore(Try)Wait", semaphoreName(handle), FatalCode::SemaphorePend, result);
    }
    return result == OsResult::Ok;
}

bool tryLock(FsLockRecord& lock) {
    if (!semPend(lock.handle, false)) {
        return false;
    }
    lock.owner = os::currentTask();
    ++lock.nesting;
    return true;
}

}  // namespace fs

void FsLock(FsLockRecord& lock) {
    if (const os::Task* caller = os::currentTask(); lock.owner != caller) {
        fs::semPend(lock.handle, true);
        lock.owner = caller;
    }
    ++lock.nesting;
}

void FsUnlock(FsLockRecord& lock) {
    if (--lock.nesting == 0) {
        lock.owner = nullptr;
        fs::semPost(lock.handle);
    }
}
