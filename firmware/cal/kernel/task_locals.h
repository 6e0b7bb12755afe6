// What every task owns besides its stack: the runtime library's state, and two records for the file system.
// Read a record with `os::getLocalValue`; it is null for a task that found the partition empty.
#pragma once

#include <cstdint>

#include "kernel/task.h"

namespace cal {

// The record of "fs_tls_id".
struct FsIdentity {
    std::uint16_t first = 0;
    std::uint16_t second = 0;
};

// The record of "fs_tls_cwd".
struct FsWorkingDirectory {
    std::uint32_t volume = 0;
    std::uint32_t directory = 0;
};

unsigned fsIdentitySlot();
unsigned fsWorkingDirectorySlot();

// The kernel's hooks.
void OS_TLS_Init();
void OS_TLS_TaskCreate(os::Task& task);
void OS_TLS_TaskDel(os::Task& task);
void OS_TLS_TaskSw(os::Task& task);

}  // namespace cal
