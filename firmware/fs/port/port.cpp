/*
 * Connects the file system to the console, the logger and the kernel's task-local storage. A
 * task's identity and working directory live in records in its own slots: ownRecord() fetches
 * those of the running task, while forEachWorkingDirectory() visits those of all tasks. Working
 * directories are read and changed under the scheduler lock, because one task may reset another's.
 */
#include "fs/port/port.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "cal/kernel/task_locals.h"
#include "cc/syslog/platform_log.h"
#include "kernel/kernel.h"

void DoruduRIVPrintf(const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    if (cal::hasPlatformLogger()) {
        CalSyslogLineV(format, arguments);
    } else {
        std::vprintf(format, arguments);
    }
    va_end(arguments);
}

namespace fs {
namespace {

constexpr os::Ticks kDrainTicks = 1100;

// Null, after the caller's line, which formats the kernel's error with one %d, when the running task has no such
// record.
template <typename Record>
Record* ownRecord(unsigned slot, const char* failureLine) {
    void* record = nullptr;
    const os::Error error = os::getLocalValue(nullptr, slot, record);
    if (error != os::Error::None || record == nullptr) {
        DoruduRIVPrintf(failureLine, static_cast<int>(error));
        return nullptr;
    }
    return static_cast<Record*>(record);
}

template <typename Visit>
void forEachWorkingDirectory(Visit visit) {
    // Held for the whole walk, so that neither the task list nor a record changes under the
    // visitor. The visitor must therefore be short and must not block.
    const os::SchedulerLock locked;
    for (const os::Task& task : os::allTasks()) {
        void* record = nullptr;
        // Tasks without a record are passed over silently.
        if (os::getLocalValue(&task, cal::fsWorkingDirectorySlot(), record) == os::Error::None && record != nullptr) {
            visit(*static_cast<cal::FsWorkingDirectory*>(record));
        }
    }
}

}  // namespace

void DoruduRIVError(FatalCode code, int detail) {
    DoruduRIVPrintf("\nDoruduRIVError: %ld, (%ld, %ld)\n", static_cast<long>(code), static_cast<long>(detail),
                    static_cast<long>(soc::coreId()));
    // Lets the console and the log drain.
    os::delay(kDrainTicks);
    std::abort();
}

Identity FsGetId() {
    constexpr std::uint16_t kNobody = 0xFFFF;
    const auto* stored = ownRecord<cal::FsIdentity>(cal::fsIdentitySlot(), "Error: FsGetId (%d)\n");
    // The record keeps the group first and the owner second, the reverse of Identity.
    return stored != nullptr ? Identity{stored->second, stored->first} : Identity{kNobody, kNobody};
}

WorkingDirectory FsReadCWD() {
    const auto* stored = ownRecord<cal::FsWorkingDirectory>(cal::fsWorkingDirectorySlot(), "Error: FsReadCWD (%d)\n");
    // Keeps the volume and directory a matching pair: without it, leaveVolumeInAllTasks() could
    // reset the record between the two reads.
    const os::SchedulerLock locked;
    return stored != nullptr ? WorkingDirectory{stored->volume, stored->directory} : WorkingDirectory{};
}

void FsSaveCWD(WorkingDirectory directory) {
    // Without a record nothing is stored, and the failure is only printed.
    if (auto* stored = ownRecord<cal::FsWorkingDirectory>(cal::fsWorkingDirectorySlot(), "Error: FsSaveCWD (%d)\n")) {
        const os::SchedulerLock locked;
        *stored = {directory.volume, directory.directory};
    }
}

bool FsIsCwdOfAnyTask(WorkingDirectory directory) {
    bool found = false;
    forEachWorkingDirectory([&](const cal::FsWorkingDirectory& stored) {
        // The walk cannot be cut short, so `found` keeps an earlier match from being overwritten
        // by later tasks.
        found = found || WorkingDirectory{stored.volume, stored.directory} == directory;
    });
    return found;
}

void leaveVolumeInAllTasks(std::uint32_t volume) {
    forEachWorkingDirectory([volume](cal::FsWorkingDirectory& stored) {
        // Only the volume is compared, so every directory in it counts.
        if (stored.volume == volume) {
            stored = {};
        }
    });
}

}  // namespace fs
