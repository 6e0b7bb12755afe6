#include <algorithm>
#include <new>

#include "board/runtime/library_state.h"
#include "cal/kernel/blocks.h"
#include "cal/kernel/kernel_object.h"
#include "cal/kernel/kernel_start.h"
#include "kernel/kernel.h"

using cal::ThreadBlock;

namespace {

// Room for the task's first frame and for one interrupt.
constexpr std::size_t kMinStackBytes = 1024;

constinit ThreadBlock defaultBlock(cal::kMainTaskName, &cal::mainTask);

struct BlockDeleter {
    void operator()(ThreadBlock* block) const {
        delete[] block->stack;
        delete block;
    }
};

// Holding the heap lock makes sure that the task is not ended halfway through an allocation.
os::Error deleteOutsideHeap(os::Task& task) {
    const os::MutexGuard heapLocked(board::heapMutex());
    return os::deleteTask(task);
}

}  // namespace

OsResult threadCreateExt(ThreadHandle* handle, void (*entry)(void*), void* argument, const char* name,
                         unsigned priority, std::size_t stackBytes) {
    if (handle == nullptr || entry == nullptr || name == nullptr || priority > kLowestThreadPriority) {
        return OsResult::BadArgument;
    }
    const std::size_t stackWords = (std::max(stackBytes, kMinStackBytes) - 1) / sizeof(os::StackWord) + 1;
    std::unique_ptr<ThreadBlock, BlockDeleter> block;
    try {
        block.reset(new ThreadBlock(name));
        block->stack = new os::StackWord[stackWords];
        cal::Kernel::instance().threads().addThread(block->name.text(), block.get());
    } catch (const std::bad_alloc&) {
        return OsResult::NoMemory;
    }

    ThreadBlock& thread = *block.release();
    *handle = &thread;
    os::createTask(thread.task, {.name = thread.name.text(),
                                 .entry = entry,
                                 .argument = argument,
                                 .priority = static_cast<os::Priority>(os::kFirstApplicationPriority + priority),
                                 .stack = {thread.stack, stackWords},
                                 .extension = &thread});
    return OsResult::Ok;
}

OsResult threadDelete(ThreadHandle handle, bool force) {
    if (handle == nullptr || handle->foreignTask != nullptr) {
        return OsResult::BadArgument;
    }
    if (!os::hasEnded(handle->task)) {
        if (!force) {
            return OsResult::Timeout;
        }
        if (soc::coreId() != 0 || &handle->task == os::currentTask() ||
            deleteOutsideHeap(handle->task) != os::Error::None) {
            return OsResult::Refused;
        }
    }
    cal::Kernel::instance().threads().removeThread(handle);
    handle->sleep.semaphore.abandon();
    BlockDeleter()(handle);
    return OsResult::Ok;
}

ThreadHandle getCurrentThreadHandle() {
    const os::Task* task = os::currentTask();
    void* block = task != nullptr ? task->options.extension : nullptr;
    return block != nullptr ? static_cast<ThreadHandle>(block) : &defaultBlock;
}

OsResult threadSleep(std::int32_t milliseconds) {
    return semaphoreWait(threadSemaphore(getCurrentThreadHandle()), std::max<std::int32_t>(milliseconds, kWaitForever));
}

SemaphoreHandle threadSemaphore(ThreadHandle handle) {
    return handle != nullptr ? &handle->sleep : nullptr;
}

const os::Task& threadTask(ThreadHandle handle) {
    return handle->foreignTask != nullptr ? *handle->foreignTask : handle->task;
}
