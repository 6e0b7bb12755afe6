#include "ds/util/io/directory.h"

#include <cerrno>
#include <ios>

#include "ds/util/io/path.h"
#include "fs/wrappers/cal_path.h"
#include "fs/wrappers/list_iterator.h"

namespace ds::util::io {
namespace {

using cal::fs::CalPath;
using cal::fs::PathType;

std::vector<std::string> entriesOfType(const std::string& dir, PathType type) {
    const std::string prefix = dir.substr(0, dir.find_last_not_of('/') + 1) + '/';
    std::vector<std::string> paths;
    for (cal::fs::ListIterator entry(opendir_FS(withoutTrailingSlash(dir).c_str())); entry.next();) {
        const CalPath path(prefix + std::string(entry.name()));
        if (path.type() == type) {
            paths.push_back(type == PathType::Directory ? path.string() + '/' : path.string());
        }
    }
    return paths;
}

}  // namespace

std::vector<std::string> Directory::GetFiles(const std::string& dir) {
    return entriesOfType(dir, PathType::File);
}

std::vector<std::string> Directory::GetDirectories(const std::string& dir) {
    return entriesOfType(dir, PathType::Directory);
}

void Directory::Create(const std::string& dir) {
    const CalPath path(withoutTrailingSlash(dir));
    if (!isAbsolute(path.string())) {
        throwPathError("must be absolute dir ", path.string(), static_cast<int>(std::io_errc::stream));
    }
    if (path.mkdirRecursive() != 0) {
        throwPathError("mkdir failed ", path.string(), errno);
    }
}

}  // namespace ds::util::io
