#include "fs/wrappers/tree_removal.h"

#include <cerrno>

#include "fs/wrappers/cal_fs.h"

namespace cal::fs {
namespace {

// Appends the name of the directory's first entry to its path, with a '/' if that is a directory. An empty directory
// leaves the path as it is.
int descend(std::string& path) {
    file_FS* listing = opendir_FS(path.c_str());
    if (listing == nullptr) {
        return -1;
    }
    filestat_FS status;
    if (const dirent_FS* entry = readdir_FS(listing, &status)) {
        path.append(entry->name).append(status.isDirectory() ? "/" : "");
    }
    const bool failed = ferror_FS(listing) != 0;
    return closedir_FS(listing) != 0 || failed ? -1 : 0;
}

void ascend(std::string& path) {
    path.resize(path.rfind('/', path.size() - 2) + 1);
}

}  // namespace

// No listing stays open across a removal, so neither the handle pool nor the stack limits the depth of the tree.
int removeTree(std::string directory, std::size_t longestPath) {
    if (!directory.empty() && !directory.ends_with('/')) {
        directory += '/';
    }
    std::string path = directory;
    while (path.size() <= longestPath) {
        const std::size_t before = path.size();
        if (!path.empty() && !path.ends_with('/')) {
            if (CalUnlinkSync(path.c_str()) != 0) {
                return -1;
            }
            ascend(path);
        } else if (descend(path) != 0) {
            return -1;
        } else if (path.size() == before) {
            if (rmdir_FS(path.c_str()) != 0 || CalSyncVolume(path.c_str()) != 0) {
                return -1;
            }
            if (path == directory) {
                return 0;
            }
            ascend(path);
        }
    }
    errno = ::fs::kNameTooLong;
    return -1;
}

}  // namespace cal::fs
