// Paths as texts. An absolute path begins with "/" and the name of a volume; a backslash separates like a slash.
#pragma once

#include <string>
#include <string_view>

namespace ds::util::io {

constexpr std::string_view kSeparators = "/\\";

struct Path {
    // The absolute form without empty parts, "." and "..". It never climbs above "/".
    static std::string Resolve(const std::string& path);
};

// What stands before and after the last separator. Both are the whole text when it has none.
std::string parentPath(const std::string& path);
std::string leafName(const std::string& path);

std::string withoutTrailingSlash(std::string path);
bool isAbsolute(const std::string& path);

// The path as it is. Throws std::ios_base::failure unless it is absolute.
std::string makeAbsPath(const std::string& path);

// False for a relative path. "/" is not a directory, since it lies on no volume.
bool isDirectory(const std::string& path);
bool isRegularFile(const std::string& path);

// Throws std::ios_base::failure with the text `what"path"` and `error` as its code; `what` ends in its blank.
[[noreturn]] void throwPathError(const char* what, const std::string& path, int error);

}  // namespace ds::util::io
