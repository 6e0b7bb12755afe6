/*
 * Builds recursive locks on semaphores. The record's owner and nesting let a task take a lock it
 * already holds without waiting; the semaphore is taken at the first FsLock() and posted at the
 * matching last FsUnlock(). Semaphore errors other than a timeout are printed and stop the system.
 */
#include "fs/port/lock.h"

#include "fs/port/port.h"
#include "kernel/task.h"

namespace fs {
namespace {

[[noreturn]] void stop(FatalCode code, OsResult result) {
    DoruduRIVError(code, static_cast<int>(result));
}

// The line names the function, so that a console line leads to the call that failed.
void checkHandle(SemaphoreHandle handle, const char* line, FatalCode code) {
    if (handle == nullptr) {
        DoruduRIVPrintf("%s\n", line);
        DoruduRIVError(code, 0);
    }
}

}  // namespace

void semCreate(FsLockRecord& lock, const char* name) {
    lock.owner = nullptr;
    lock.nesting = 0;
    if (const OsResult result = semaphoreCreate(&lock.handle, 1, name); result != OsResult::Ok) {
        DoruduRIVPrintf("semaphoreCreate() failed for '%s'\n", name);
        stop(FatalCode::SemaphoreCreate, result);
    }
}

void semDelete(SemaphoreHandle& handle) {
    checkHandle(handle, "Invalid mutex or semaphore handle in semDelete().", FatalCode::DeleteInvalidHandle);
    if (const OsResult result = semaphoreDelete(handle); result != OsResult::Ok) {
        DoruduRIVPrintf("semaphoreDelete() failed for '%s'\n", semaphoreName(handle));
        stop(FatalCode::SemaphoreDelete, result);
    }
    // A second delete through the same handle then stops at the null check.
    handle = nullptr;
}

void semPost(SemaphoreHandle handle) {
    checkHandle(handle, "Invalid mutex or semaphore handle in semPost().", FatalCode::PostInvalidHandle);
    if (const OsResult result = semaphoreSignal(handle); result != OsResult::Ok) {
        DoruduRIVPrintf("semaphoreSignal() failed for '%s'\n", semaphoreName(handle));
        stop(FatalCode::SemaphorePost, result);
    }
}

bool semPend(SemaphoreHandle handle, bool wait) {
    checkHandle(handle, "Invalid mutex or semaphore handle in semPend().", FatalCode::PendInvalidHandle);
    const OsResult result = wait ? semaphoreWait(handle, kWaitForever) : semaphoreTryWait(handle);
    // A timeout is an ordinary answer here: it means that the semaphore is taken, and becomes
    // false below.
    if (result != OsResult::Ok && result != OsResult::Timeout) {
        DoruduRIVPrintf("semaphore(Try)Wait() failed for '%s'\n", semaphoreName(handle));
        stop(FatalCode::SemaphorePend, result);
    }
    return result == OsResult::Ok;
}

// Goes to the semaphore without looking at the owner, so even the holder gets false instead of
// nesting deeper.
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
    // May be read before the semaphore is held: a task stores only its own pointer or null here,
    // so no other task can make this comparison come out equal.
    if (const os::Task* caller = os::currentTask(); lock.owner != caller) {
        fs::semPend(lock.handle, true);
        lock.owner = caller;
    }
    ++lock.nesting;
}

void FsUnlock(FsLockRecord& lock) {
    // To be called by the holder, once per lock taken. After two FsLock() calls the nesting goes
    // from 2 to 1 and nothing is released; the next call reaches 0 and posts.
    if (--lock.nesting == 0) {
        // Cleared before the post, because afterwards another task may already have entered its
        // own pointer.
        lock.owner = nullptr;
        fs::semPost(lock.handle);
    }
}
