#include "ds/util/io/path.h"

#include <algorithm>
#include <ios>

#include "cc/text.h"
#include "fs/port/errors.h"
#include "fs/wrappers/cal_path.h"

namespace ds::util::io {
namespace {

bool hasType(const std::string& path, cal::fs::PathType type) {
    return isAbsolute(path) && cal::fs::CalPath(path).type() == type;
}

}  // namespace

std::string Path::Resolve(const std::string& path) {
    std::string resolved;
    for (std::size_t start = 0; start < path.size();) {
        const std::size_t end = std::min(path.find_first_of(kSeparators, start), path.size());
        const std::string part = path.substr(start, end - start);
        if (part == "..") {
            resolved = parentPath(resolved);
        } else if (!part.empty() && part != ".") {
            resolved += '/' + part;
        }
        start = end + 1;
    }
    return resolved.empty() ? "/" : resolved;
}

std::string parentPath(const std::string& path) {
    return path.substr(0, path.find_last_of(kSeparators));
}

std::string leafName(const std::string& path) {
    const std::size_t separator = path.find_last_of(kSeparators);
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

std::string withoutTrailingSlash(std::string path) {
    if (path.ends_with('/')) {
        path.pop_back();
    }
    return path;
}

bool isAbsolute(const std::string& path) {
    return path.starts_with('/');
}

std::string makeAbsPath(const std::string& path) {
    if (!isAbsolute(path)) {
        throwPathError("Not an absolute path ", path, fs::kInvalid);
    }
    return path;
}

bool isDirectory(const std::string& path) {
    return hasType(withoutTrailingSlash(path), cal::fs::PathType::Directory);
}

bool isRegularFile(const std::string& path) {
    return hasType(path, cal::fs::PathType::File);
}

void throwPathError(const char* what, const std::string& path, int error) {
    throw std::ios_base::failure(cc::concat(what, "\"", path, '"'), std::error_code(error, std::iostream_category()));
}

}  // namespace ds::util::io
