// Compound tasks over the file API. Results are 0, or -1 with errno as the failing call of the API left it.
#pragma once

#include <cstdint>
#include <string>

#include "fs/api/file_api.h"

struct CalVolumeUsage {
    std::uint32_t format = 0;  // of this record
    std::uint32_t kind = 0;    // 6 flash volume, 2 FAT volume
    std::uint32_t unitBytes = 0;
    std::uint32_t driverUsedPercent = 0;
    std::uint64_t totalBytes = 0;
    std::uint64_t usedBytes = 0;
    std::uint64_t freeBytes = 0;

    // Of flash volumes only.
    std::uint32_t availableBlocks = 0;
    std::uint32_t commitCount = 0;
    std::uint32_t tableSectors = 0;
    std::uint32_t cacheSectors = 0;
    std::uint32_t cacheHitPercent = 0;
};

[[nodiscard]] int CalStat(const char* path, filestat_FS* status);

// 0 when the path names a directory.
[[nodiscard]] int CalIsDir(const char* path);

// `path` is the name of a mounted volume or any path inside it.
[[nodiscard]] int CalGetVolumeUsage(const char* path, CalVolumeUsage* usage);

// Commits /flash0 or /flash1, whichever the path begins with. Any other path needs nothing and gives 0.
int CalSyncVolume(const char* path);

// One step of the background work of the medium under the mounted volume that the path names (a block that needs
// erasing made ready, or a block's worth of collection): 1 when it took one, 0 when there is nothing left to do, -1
// with errno on failure. The volume's lock is held for that one step, so a file call waits for no more than it. The
// step keeps whatever a power cut may find, as the medium's own writes do.
[[nodiscard]] int CalMaintainVolume(const char* path);

// Removes a file and commits its volume.
int CalUnlinkSync(const char* path);

// Removes a directory with all that is in it, and stops at the first failure.
int CalRmdirRecursive(const char* path);

// "/flash0/a/b" and "/flash0/a/" give "/flash0/a", "/file" gives "/", and "file" gives "".
[[nodiscard]] std::string CalDirName(const std::string& path);

// Flushes and closes; fails when either does. The handle is given back in any case.
int fcloseFlushed(file_FS* file);
