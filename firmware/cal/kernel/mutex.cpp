#include "cal/kernel/mutex.h"

#include <cstdlib>
#include <new>

#include "cal/kernel/blocks.h"
#include "kernel/kernel.h"

using cal::MutexBlock;
using cal::withBlock;

OsResult mutexCreate(MutexHandle* handle, const char* name) {
    if (handle == nullptr) {
        return OsResult::BadArgument;
    }
    *handle = new (std::nothrow) MutexBlock(name);
    return *handle != nullptr ? OsResult::Ok : OsResult::NoMemory;
}

OsResult mutexLock(MutexHandle handle) {
    return withBlock(handle, [](MutexBlock& block) { return block.mutex.lock(); });
}

OsResult mutexTryLock(MutexHandle handle) {
    return withBlock(handle, [](MutexBlock& block) { return block.mutex.tryLock(); });
}

OsResult mutexUnlock(MutexHandle handle) {
    return withBlock(handle, [](MutexBlock& block) { return block.mutex.unlock(); });
}

OsResult mutexDelete(MutexHandle handle) {
    return withBlock(handle, [](MutexBlock& block) {
        block.mutex.abandon();
        delete &block;
        return os::Error::None;
    });
}

const char* mutexName(MutexHandle handle) {
    return handle != nullptr ? handle->name.text() : "";
}

namespace cal {
namespace {

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

bool mayUseKernel() {
    return soc::coreId() == 0 || !os::isRunning();
}

}  // namespace

void Mutex::lock() {
    require(mayUseKernel() && mMutex.lock() == os::Error::None);
}

bool Mutex::try_lock() {
    return mayUseKernel() && mMutex.tryLock() == os::Error::None;
}

void Mutex::unlock() {
    require(mayUseKernel() && mMutex.unlock() == os::Error::None);
}

}  // namespace cal
