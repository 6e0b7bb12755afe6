/*
 * Classifies a path and creates or removes whole directory trees, with CalStat, CalIsDir and
 * removeTree doing the work.
 */
#include "fs/wrappers/cal_path.h"

#include "fs/wrappers/cal_fs.h"
#include "fs/wrappers/tree_removal.h"

namespace cal::fs {

PathType CalPath::type() const {
    filestat_FS status;
    if (CalStat(c_str(), &status) != 0) {
        return PathType::Missing;
    }
    return status.isDirectory() ? PathType::Directory : PathType::File;
}

int CalPath::mkdirRecursive() const {
    // Each round takes one more name and skips runs of slashes: "/a//b/" gives the prefixes "/a"
    // and "/a//b". Prefixes that are directories already are passed over.
    for (std::size_t start = mPath.find_first_not_of('/'); start != std::string::npos;) {
        const std::size_t end = mPath.find('/', start);
        const std::string prefix = mPath.substr(0, end);
        if (CalIsDir(prefix.c_str()) != 0 && mkdir_FS(prefix.c_str(), ::fs::kModePermissions) != 0) {
            return -1;
        }
        start = mPath.find_first_not_of('/', end);
    }
    return 0;
}

int CalPath::rmdirRecursive() const {
    // No length exceeds npos, so this removal has no path limit of its own.
    return removeTree(mPath, std::string::npos);
}

}  // namespace cal::fs
