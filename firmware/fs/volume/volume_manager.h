// Mounting, formatting and removing installed volumes by name. Results are 0, or -1 with errno.
#pragma once

#include <string>
#include <vector>

// errno 2: not installed; 17: mounted already; 22: not formatted. A mount clears the volume's latched error.
[[nodiscard]] int mount_FS(const char* name);

// Commits, and closes the files that are open on the volume; their owners still give the handles back.
[[nodiscard]] int unmount_FS(const char* name);

// Leaves the volume empty and unmounted. errno 22: it is mounted.
[[nodiscard]] int format_FS(const char* name);

// Takes the volume out of the system without writing to it again: what was not committed is lost.
int FsRemoveVolume(const char* name);

// The installed volumes, mounted or not: FAT volumes, then flash volumes, the newest of each kind first.
[[nodiscard]] std::vector<std::string> FsVolumeNames();
