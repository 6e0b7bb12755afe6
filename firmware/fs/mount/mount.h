// Brings the volumes of the board into the file tree. Each step prints what it did, or why it failed.
#pragma once

#include <cstdint>

// What happened when "flash0" was mounted. Mounting only ever sets the words; the flash recovery clears them.
struct volume_mount_status_s {
    std::uint32_t formatted = 0;  // 1: it was found unformatted, and is empty now
    std::uint32_t failed = 0;     // 1: creating or mounting it failed
};

extern volume_mount_status_s volume_mount_status;

enum class FsStartPhase { First = 0, Second = 2 };

// Starts the file system: call it with both phases, in order, before anything else. A repeated phase does nothing.
void FsModuleList(FsStartPhase phase);

// Installs and mounts "flash0", "flash1", "tmp" or "fum", formatting a volume that is unformatted.
// 0, or negative: -2 for another name and for a missing chip.
// "sd0" is never formatted: it answers -1 and sets errno, as sd_volume.h tells.
int mount_named_volume(const char* name);

// Mounts an installed volume. One that is unformatted is formatted first, and `formatted` set to 1. 0 or -1.
int mountVolume(const char* name, std::uint32_t* formatted);

// Removes "flash0" or "flash1" and erases its region, so that mount_named_volume creates it afresh.
// 0, -1 when that failed, -2 for another name.
int reinit_flash_volume(const char* name);
