/*
 * Runs the two start phases of the file system's modules and then mounts three volumes in turn,
 * printing a failure instead of returning it.
 */
#include "tovra/volumes.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "fs/mount/mount.h"

namespace tovra {
namespace {

constexpr unsigned kFileSystemVersion = 0x20002;

// `failure` formats the result, the error number and its text.
void mount(const char* name, const char* failure) {
    if (const int result = mount_named_volume(name); result != 0) {
        // Taken before the printing calls, which may change `errno` themselves.
        const int error = errno;
        std::printf(failure, result, error, std::strerror(error));
    }
}

}  // namespace

void FileSystemInit() {
    FsModuleList(FsStartPhase::First);
    FsModuleList(FsStartPhase::Second);
    std::printf("FileSystemInit (0x%08x)\n", kFileSystemVersion);

    // The exchange yields false on the first call alone; a later call runs the module phases again
    // but mounts nothing.
    if (static bool mounted = false; std::exchange(mounted, true)) {
        std::puts("FileSystemInit called again");
    } else {
        mount("flash0", "CreateFlashVolume(/flash) failed! %d (%d, %s)\n");
        mount("flash1", "CreateFlashVolume(/flash1) failed! %d (%d, %s)\n");
        mount("tmp", "CreateFlashVolume(/tmp) failed! %d (%d, %s)\n");
    }
    std::puts("CAL: Filesystem initialized");
}

}  // namespace tovra
