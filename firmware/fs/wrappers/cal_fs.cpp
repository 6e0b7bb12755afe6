/*
 * Builds compound tasks from the file API and the volume layer. Plain checks go through stat_FS,
 * while volume work resolves a path to a VolumeAccess and runs its callback inside withErrno,
 * which turns the outcome into a result. Removing a file ends in CalSyncVolume, so on the flash
 * volumes success is reported only after the commit.
 */
#include "fs/wrappers/cal_fs.h"

#include <algorithm>
#include <string_view>

#include "fs/volume/path_resolver.h"
#include "fs/wrappers/tree_removal.h"

int CalStat(const char* path, filestat_FS* status) {
    return stat_FS(path, status);
}

int CalIsDir(const char* path) {
    filestat_FS status;
    return stat_FS(path, &status) == 0 && status.isDirectory() ? 0 : -1;
}

int CalGetVolumeUsage(const char* path, CalVolumeUsage* usage) {
    constexpr std::uint32_t kRecordFormat = 2;
    *usage = {.format = kRecordFormat};
    // The record has been reset by now, so a failure leaves zeros and the format, not old figures.
    return fs::withErrno([&] {
        const fs::VolumeAccess volume = fs::FsPath2Vol(path, fs::Access::Read);
        const fs::VolumeInfo info = volume.run([&] { return volume->info(); });
        usage->kind = static_cast<std::uint32_t>(info.kind);
        usage->unitBytes = info.unitBytes;
        usage->driverUsedPercent = info.driver.usedPercent;
        // Widened before multiplying: 4096-byte blocks times 1048576 give 4294967296, which 32
        // bits cannot hold.
        usage->totalBytes = std::uint64_t{info.blockBytes} * info.totalBlocks;
        usage->freeBytes = std::uint64_t{info.blockBytes} * info.freeBlocks;
        usage->usedBytes = usage->totalBytes - usage->freeBytes;
        if (info.kind == fs::VolumeKind::Flash) {
            usage->availableBlocks = info.availableBlocks;
            usage->commitCount = info.commitCount;
            usage->tableSectors = info.tableSectors;
            usage->cacheSectors = info.cacheUnits;
            usage->cacheHitPercent = info.cacheHitPercent;
        }
    });
}

int CalSyncVolume(const char* path) {
    return fs::withErrno([&] {
        fs::require(path != nullptr, fs::kBadAddress);
        for (const char* root : {"/flash0", "/flash1"}) {
            if (std::string_view(path).starts_with(root)) {
                const fs::VolumeAccess volume = fs::FsPath2Vol(root, fs::Access::Read);
                volume.run([&] { volume->commit(); });
            }
        }
    });
}

int CalMaintainVolume(const char* path) {
    bool stepped = false;
    const int result = fs::withErrno([&] {
        fs::require(path != nullptr, fs::kBadAddress);
        const fs::VolumeAccess volume = fs::FsPath2Vol(path, fs::Access::Write);
        stepped = volume.run([&] { return volume->maintain(); });
    });
    return result == 0 ? static_cast<int>(stepped) : -1;
}

int CalUnlinkSync(const char* path) {
    // The sync looks only at how the path begins, so it works although the file is gone.
    return unlink_FS(path) == 0 ? CalSyncVolume(path) : -1;
}

int CalRmdirRecursive(const char* path) {
    // Counts the '/' that removeTree appends, so a directory given without one may have 1024
    // characters.
    constexpr std::size_t kLongestPath = 1025;
    if (path == nullptr || *path == '\0') {
        errno = path == nullptr ? fs::kBadAddress : fs::kNameTooLong;
        return -1;
    }
    return cal::fs::removeTree(path, kLongestPath);
}

std::string CalDirName(const std::string& path) {
    const std::size_t root = path.starts_with('/') ? 1 : 0;
    const std::size_t slash = path.rfind('/');
    // "/file" has its last slash at 0, and max raises the length to 1 to keep the root.
    std::size_t length = slash == std::string::npos ? root : std::max(slash, root);
    // Drops repeated slashes before the last name: in "/a//b" the length goes from 3 to 2, giving
    // "/a".
    while (length > root && path[length - 1] == '/') {
        --length;
    }
    return path.substr(0, length);
}

int fcloseFlushed(file_FS* file) {
    // Null would ask fflush_FS for every volume.
    const int flushed = file != nullptr ? fflush_FS(file) : 0;
    // The close runs even after a failed flush, and the bitwise or is nonzero when either result
    // is.
    return fclose_FS(file) | flushed;
}
