// What the file system needs of its surroundings, apart from locks.
#pragma once

#include <cstdint>

// Prints to the console until the platform logger is installed, and to that logger afterwards.
[[gnu::format(printf, 1, 2)]] void DoruduRIVPrintf(const char* format, ...);

namespace fs {

enum class FatalCode {
    DriverLockAcquire = 101,
    DriverLockRelease = 102,
    SemaphoreCreate = 1003,
    SemaphoreDelete = 2003,
    DeleteInvalidHandle = 2004,
    SemaphorePost = 3002,
    PostInvalidHandle = 3003,
    SemaphorePend = 5003,
    PendInvalidHandle = 5004,
};

[[noreturn]] void DoruduRIVError(FatalCode code, int detail);

// Seconds since 1970 for time stamps. The boot loader has no calendar, so it stays 0.
inline std::uint32_t clockSeconds = 0;

struct Identity {
    std::uint16_t owner = 0;
    std::uint16_t group = 0;
};

// The calling task's identity; 0xFFFF twice for a task without task-local storage.
[[nodiscard]] Identity FsGetId();

// Names a file or directory within its volume. Each kind of volume gives it a meaning of its own.
using EntryId = std::uint32_t;

struct WorkingDirectory {
    static constexpr std::uint32_t kTreeRoot = 0;

    std::uint32_t volume = kTreeRoot;  // the volume's number
    EntryId directory = 0;

    bool operator==(const WorkingDirectory&) const = default;
};

// A task without task-local storage stays in the root.
[[nodiscard]] WorkingDirectory FsReadCWD();
void FsSaveCWD(WorkingDirectory directory);

[[nodiscard]] bool FsIsCwdOfAnyTask(WorkingDirectory directory);

// Moves every task that works in the volume to the root.
void leaveVolumeInAllTasks(std::uint32_t volume);

}  // namespace fs
