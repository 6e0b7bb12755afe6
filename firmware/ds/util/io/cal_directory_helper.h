// Walks over a directory tree. Each level holds a handle of the file API, whose pool thus bounds the depth.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ds::util::io {

// The first failure ends a walk and is its result, negated by each directory above that then fails to close.
struct CalDirectoryHelper {
    static constexpr int kOk = 0;
    static constexpr int kOpenFailed = 100;
    static constexpr int kCloseFailed = 101;

    // Adds the sizes of the files to `size`.
    static int getSize(const std::string& dir, std::uint64_t& size, bool recursive);

    // Both append full paths to `out`, a directory before those in it.
    static int getFilesRecursive(const std::string& dir, std::vector<std::string>& out);
    static int getDirectoriesRecursive(const std::string& dir, std::vector<std::string>& out);
};

}  // namespace ds::util::io
