#include "tovra/volumes.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "fs/mount/mount.h"

namespace tovra {
namespace {

constexpr unsigned kFileSystemVersion = 0x20002;

void mount(const char* name, const char* nameInMessage) {
    if (const int result = mount_named_volume(name); result != 0) {
        const int error = errno;
        std::printf("CreateFlashVolume(%s) failed! %d (%d, %s)\n", nameInMessage, result, error, std::strerror(error));
    }
}

}  // namespace

void FileSystemInit() {
    FsModuleList(FsStartPhase::First);
    FsModuleList(FsStartPhase::Second);
    std::printf("FileSystemInit (0x%08x)\n", kFileSystemVersion);

    if (static bool mounted = false; std::exchange(mounted, true)) {
        std::puts("FileSystemInit called again");
    } else {
        mount("flash0", "/flash");
        mount("flash1", "/flash1");
        mount("tmp", "/tmp");
    }
    std::puts("CAL: Filesystem initialized");
}

}  // namespace tovra
