#include "cal/kernel/task_locals.h"

#include <cstdlib>
#include <new>
#include <utility>

#include "board/runtime/library_state.h"
#include "kernel/partition.h"
#include "soc/cpu.h"

namespace cal {
namespace {

void allocateSlot(unsigned& slot) {
    if (os::allocateLocalSlot(slot) != os::Error::None) {
        std::abort();
    }
}

void* takeFromSlot(os::Task& task, unsigned slot) {
    const soc::InterruptMask masked;
    return std::exchange(task.localSlots[slot], nullptr);
}

template <typename Record>
struct PerTask {
    static void create(os::Task& task) {
        void* block = partition.get();
        task.localSlots[slot] = block != nullptr ? new (block) Record : nullptr;
    }

    static void destroy(os::Task& task) {
        void* record = takeFromSlot(task, slot);
        if (record != nullptr && !partition.put(record)) {
            std::abort();
        }
    }

    static inline unsigned slot = os::kLocalSlots;
    static inline os::PartitionArea<Record, board::kMaxTasks> area;
    static constinit inline os::Partition partition = area.partition();
};

unsigned librarySlot = os::kLocalSlots;

}  // namespace

unsigned fsIdentitySlot() {
    return PerTask<FsIdentity>::slot;
}

unsigned fsWorkingDirectorySlot() {
    return PerTask<FsWorkingDirectory>::slot;
}

void OS_TLS_Init() {
    allocateSlot(librarySlot);
    allocateSlot(PerTask<FsIdentity>::slot);
    allocateSlot(PerTask<FsWorkingDirectory>::slot);
}

void OS_TLS_TaskCreate(os::Task& task) {
    task.localSlots[librarySlot] = board::createLibraryState();
    PerTask<FsIdentity>::create(task);
    PerTask<FsWorkingDirectory>::create(task);
}

void OS_TLS_TaskDel(os::Task& task) {
    PerTask<FsIdentity>::destroy(task);
    PerTask<FsWorkingDirectory>::destroy(task);
    board::destroyLibraryState(static_cast<board::LibraryState*>(takeFromSlot(task, librarySlot)));
}

void OS_TLS_TaskSw(os::Task& task) {
    board::selectLibraryState(static_cast<board::LibraryState*>(task.localSlots[librarySlot]));
}

}  // namespace cal
