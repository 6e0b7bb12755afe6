#pragma once

#include <memory>

#include "fs/api/file_status.h"
#include "fs/port/lock.h"
#include "fs/volume/open_object.h"

namespace fs {
class FsVolume;
}

// What a handle of the file API points to.
struct file_FS {
    FsLockRecord lock;

    // Guarded by `lock`.
    bool inUse = false;
    bool isDirectory = false;
    bool endOfFile = false;
    bool error = false;
    std::shared_ptr<fs::FsVolume> volume;  // none for a device and for the root of the tree
    dirent_FS entry;

    // Guarded by the volume's lock as well, since an unmount takes the object away from under the handle.
    std::unique_ptr<fs::OpenObject> object;
    bool dataLost = false;  // that unmount could not commit what was written
};
