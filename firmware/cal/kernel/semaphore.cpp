#include <new>

#include "cal/kernel/blocks.h"

using cal::SemaphoreBlock;
using cal::withBlock;

OsResult semaphoreCreate(SemaphoreHandle* handle, std::int32_t count, const char* name) {
    if (handle == nullptr || count < 0) {
        return OsResult::BadArgument;
    }
    if (soc::coreId() != 0) {
        return OsResult::Refused;
    }
    *handle = new (std::nothrow) SemaphoreBlock(name, count);
    return *handle != nullptr ? OsResult::Ok : OsResult::NoMemory;
}

OsResult semaphoreWait(SemaphoreHandle handle, std::uint32_t milliseconds) {
    return withBlock(handle, [milliseconds](SemaphoreBlock& block) { return block.semaphore.wait(milliseconds); });
}

OsResult semaphoreTryWait(SemaphoreHandle handle) {
    return withBlock(handle, [](SemaphoreBlock& block) { return block.semaphore.tryWait(); });
}

OsResult semaphoreSignal(SemaphoreHandle handle) {
    return withBlock(handle, [](SemaphoreBlock& block) { return block.semaphore.signal(); });
}

OsResult semaphoreDelete(SemaphoreHandle handle) {
    return withBlock(handle, [](SemaphoreBlock& block) {
        block.semaphore.abandon();
        delete &block;
        return os::Error::None;
    });
}

const char* semaphoreName(SemaphoreHandle handle) {
    return handle != nullptr ? handle->name.text() : "";
}
