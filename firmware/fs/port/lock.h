// The recursive locks of the file system. A lock that cannot be created, taken or given back stops the system.
//
// Lock order: an open file's lock, then the root lock, then a volume's lock, then the flash driver's.
#pragma once

#include <atomic>
#include <cstdint>

#include "cal/kernel/os.h"

struct FsLockRecord {
    std::atomic<const os::Task*> owner = nullptr;
    SemaphoreHandle handle = nullptr;
    std::uint32_t nesting = 0;
};

void FsLock(FsLockRecord& lock);
void FsUnlock(FsLockRecord& lock);

namespace fs {

// The name is cut to 32 characters.
void semCreate(FsLockRecord& lock, const char* name);
void semDelete(SemaphoreHandle& handle);
void semPost(SemaphoreHandle handle);

// False when `wait` is not set and the semaphore is taken.
bool semPend(SemaphoreHandle handle, bool wait);

// Takes a lock that nobody holds, not even the caller.
[[nodiscard]] bool tryLock(FsLockRecord& lock);

// A lock that lives as long as the object that holds it.
class OwnedLock : public FsLockRecord {
public:
    explicit OwnedLock(const char* name) { semCreate(*this, name); }
    ~OwnedLock() { semDelete(handle); }
};

class [[nodiscard]] Locked {
public:
    explicit Locked(FsLockRecord& lock) : mLock(lock) { FsLock(mLock); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
    ~Locked() { FsUnlock(mLock); }

private:
    FsLockRecord& mLock;
};

}  // namespace fs
