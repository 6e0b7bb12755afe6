// Threads, mutexes and semaphores behind handles. Any task on core 0 may call these; interrupt handlers may only
// signal. On core 1 the functions that would touch a mutex or a semaphore do nothing and answer Refused.
#pragma once

#include <cstddef>
#include <cstdint>

namespace os {
struct Task;
}

namespace cal {
struct ThreadBlock;
struct MutexBlock;
struct SemaphoreBlock;
}  // namespace cal

using ThreadHandle = cal::ThreadBlock*;
using MutexHandle = cal::MutexBlock*;
using SemaphoreHandle = cal::SemaphoreBlock*;

enum class OsResult : unsigned { Ok = 0, BadArgument = 1, NoMemory = 2, Refused = 3, Timeout = 4 };

// Longer names are cut.
constexpr std::size_t kMaxOsNameLength = 32;
// 0 is the most urgent priority of a thread.
constexpr unsigned kLowestThreadPriority = 11;
constexpr std::uint32_t kWaitForever = 0;

// The handle is stored before the thread first runs, and not at all on failure.
[[nodiscard]] OsResult threadCreateExt(ThreadHandle* handle, void (*entry)(void*), void* argument, const char* name,
                                       unsigned priority, std::size_t stackBytes);
// Frees a thread whose entry has returned. One that still runs gives Timeout, or with `force` is ended where it stands,
// without unwinding. A thread cannot delete itself.
OsResult threadDelete(ThreadHandle handle, bool force);
// Never null: the tasks that `threadCreateExt` did not make share one handle.
ThreadHandle getCurrentThreadHandle();
// Waits on the thread's own semaphore, so a full sleep answers Timeout. 0 and -1 wait until it is signalled.
OsResult threadSleep(std::int32_t milliseconds);
SemaphoreHandle threadSemaphore(ThreadHandle handle);
const os::Task& threadTask(ThreadHandle handle);

// Mutexes nest. The handle is null on failure.
[[nodiscard]] OsResult mutexCreate(MutexHandle* handle, const char* name);
[[nodiscard]] OsResult mutexLock(MutexHandle handle);
// Timeout when another task holds it.
[[nodiscard]] OsResult mutexTryLock(MutexHandle handle);
OsResult mutexUnlock(MutexHandle handle);
// Waiters get Refused.
OsResult mutexDelete(MutexHandle handle);
const char* mutexName(MutexHandle handle);

[[nodiscard]] OsResult semaphoreCreate(SemaphoreHandle* handle, std::int32_t count, const char* name);
[[nodiscard]] OsResult semaphoreWait(SemaphoreHandle handle, std::uint32_t milliseconds);
// Timeout when the count is 0.
[[nodiscard]] OsResult semaphoreTryWait(SemaphoreHandle handle);
OsResult semaphoreSignal(SemaphoreHandle handle);
// Waiters get Refused.
OsResult semaphoreDelete(SemaphoreHandle handle);
const char* semaphoreName(SemaphoreHandle handle);
