#include "fs/api/handle_pool.h"

#include <algorithm>
#include <gsl/util>
#include <span>
#include <utility>

#include "cc/text.h"

namespace fs {
namespace {

constexpr std::size_t kPoolSize = 20;

// Never freed: tasks may use files for as long as the system runs.
std::span<file_FS> pool;

// Returns the block locked.
file_FS& takeFreeBlock() {
    for (file_FS& file : pool) {
        if (tryLock(file.lock)) {
            if (!file.inUse) {
                return file;
            }
            FsUnlock(file.lock);
        }
    }
    fail(kTooManyOpenFiles);
}

void openInto(file_FS& file, const ResolvedPath& resolved, const Opener& opener) {
    std::unique_ptr<OpenObject> object = resolved.run(opener);
    if (const auto& volume = resolved.access.volume()) {
        volume->attach(file);
        file.volume = volume;
    }
    file.inUse = true;
    file.isDirectory = object->isDirectory();
    file.endOfFile = false;
    file.error = false;
    file.dataLost = false;
    file.object = std::move(object);
}

void requireKind(const file_FS& file, HandleKind kind) {
    require(kind != HandleKind::File || !file.isDirectory, kIsADirectory);
    require(kind != HandleKind::Directory || file.isDirectory, kBadHandle);
}

VolumeAccess accessTo(std::shared_ptr<FsVolume> volume, Access access) {
    return volume ? VolumeAccess(std::move(volume), access) : VolumeAccess();
}

void release(file_FS& file) {
    file.inUse = false;
    const VolumeAccess access = accessTo(std::exchange(file.volume, nullptr), Access::Release);
    const std::unique_ptr<OpenObject> object = std::move(file.object);
    require(!file.dataLost, kIoError);
    if (object) {
        if (access.volume()) {
            access->detach(file);
        }
        access.run([&] { object->close(); });
    }
}

}  // namespace

void startHandlePool() {
    const std::span<file_FS> blocks(new file_FS[kPoolSize], kPoolSize);
    for (unsigned i = 0; i < blocks.size(); ++i) {
        semCreate(blocks[i].lock, cc::format("fcb%05d", static_cast<int>(i)).c_str());
    }
    pool = blocks;
}

file_FS* openHandle(const char* path, Resolve resolve, Access access, const Opener& opener) {
    file_FS* opened = nullptr;
    withErrno([&] {
        file_FS& file = takeFreeBlock();
        const auto unlock = gsl::finally([&] { FsUnlock(file.lock); });
        openInto(file, FsPathResolve(path, resolve, access), opener);
        opened = &file;
    });
    return opened;
}

int useHandle(file_FS* file, HandleKind kind, Access access, const std::function<void(OpenObject&)>& action) {
    if (!isPoolBlock(file)) {
        errno = kBadHandle;
        return -1;
    }
    const Locked locked(file->lock);
    const int result = withErrno([&] {
        require(file->inUse, kBadHandle);
        requireKind(*file, kind);
        const VolumeAccess volume = accessTo(file->volume, access);
        require(file->object != nullptr, kBadHandle);
        volume.run([&] { action(*file->object); });
    });
    file->error = file->error || result != 0;
    return result;
}

int closeHandle(file_FS* file, HandleKind kind) {
    if (!isPoolBlock(file)) {
        errno = kBadHandle;
        return -1;
    }
    const Locked locked(file->lock);
    if (!file->inUse) {
        return -1;
    }
    return withErrno([&] {
        release(*file);
        requireKind(*file, kind);
    });
}

bool isPoolBlock(const file_FS* file) {
    return std::ranges::any_of(pool, [file](const file_FS& block) { return &block == file; });
}

}  // namespace fs
