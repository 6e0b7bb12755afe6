#pragma once

#include <string>
#include <utility>

namespace cal::fs {

enum class PathType { Missing = 0, File = 2, Directory = 3 };

// A path of the file API. The operations return 0, or -1 with the errno of the first call that failed.
class CalPath {
public:
    explicit CalPath(std::string path) : mPath(std::move(path)) {}

    [[nodiscard]] const std::string& string() const { return mPath; }
    [[nodiscard]] const char* c_str() const { return mPath.c_str(); }

    [[nodiscard]] PathType type() const;

    // Creates every directory of the path that is missing.
    [[nodiscard]] int mkdirRecursive() const;

    // Removes the directory with all that is in it, committing after each removal.
    [[nodiscard]] int rmdirRecursive() const;

private:
    std::string mPath;
};

}  // namespace cal::fs
