/*
 * Mounts the three volumes on the simulated flash and gives tests short ways to write, read and
 * block files on them. Failures of the file API, which come as return values, pass through check
 * and become exceptions that carry the path and errno.
 */
#include "tests/unit/support/mounted_volumes.h"

#include <array>
#include <cerrno>
#include <stdexcept>
#include <utility>

#include "fs/mount/mount.h"
#include "fs/volume/volume_manager.h"
#include "fs/wrappers/cal_file.h"
#include "fs/wrappers/cal_fs.h"

namespace test {
namespace {

void check(bool succeeded, const std::string& subject) {
    if (!succeeded) {
        throw std::runtime_error(subject + ": errno " + std::to_string(errno));
    }
}

}  // namespace

MountedVolumes::MountedVolumes() {
    mountAll();
}

MountedVolumes::MountedVolumes(sim::NativeMachine& machine) : FlashBoard(machine) {
    mountAll();
}

void MountedVolumes::restart() {
    powerCycle();
    mountAll();
}

void MountedVolumes::mountAll() {
    for (const char* name : {"flash0", "flash1", "tmp"}) {
        check(mount_named_volume(name) == 0, name);
    }
    // Only a real start clears the memory behind it.
    check(unmount_FS("tmp") == 0 && format_FS("tmp") == 0 && mount_FS("tmp") == 0, "tmp");
    // Whatever the mounts above noted there is dropped, so that a test begins with a clear status.
    volume_mount_status = {};
}

void writeFile(const std::string& path, cc::ByteView contents) {
    check(cal::fs::CalPath(CalDirName(path)).mkdirRecursive() == 0, path);
    cal::fs::CalFile file(cal::fs::CalPath(path), cal::fs::OpenMode::Write);
    // The contents go as one item, written whole or counted as failed. An empty text skips the
    // call, because a write of size 0 reports no items.
    check(file && (contents.empty() || fwrite_FS(contents.data(), contents.size(), 1, file.get()) == 1), path);
    // Checked as well, since a commit that fails shows only at the close.
    check(file.close() == 0, path);
}

void writeFile(const std::string& path, std::string_view contents) {
    writeFile(path, cc::asBytes(contents));
}

std::optional<std::string> readFile(const std::string& path) {
    const cal::fs::CalFile file(cal::fs::CalPath(path), cal::fs::OpenMode::Read);
    if (!file) {
        return std::nullopt;
    }
    std::string contents;
    std::array<char, 8192> chunk{};
    while (const std::size_t size = fread_FS(chunk.data(), 1, chunk.size(), file.get())) {
        contents.append(chunk.data(), size);
    }
    // A read of 0 bytes ends the loop at the end of the file and on an error alike; this tells
    // them apart.
    check(ferror_FS(file.get()) == 0, path);
    return contents;
}

AllHandlesTaken::AllHandlesTaken(const std::string& path) {
    // Opens the file until no handle is left. If it does not exist, the first open fails and the
    // check below throws.
    while (file_FS* file = fopen_FS(path.c_str(), "r")) {
        mHandles.push_back(file);
    }
    check(!mHandles.empty(), path);
}

void AllHandlesTaken::release() {
    for (file_FS* file : std::exchange(mHandles, {})) {
        fclose_FS(file);
    }
}

}  // namespace test
