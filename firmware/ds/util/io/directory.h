// Listing and creating directories.
#pragma once

#include <string>
#include <vector>

namespace ds::util::io {

struct Directory {
    // The full paths of what lies directly in `dir`, in listing order; none when it cannot be opened.
    static std::vector<std::string> GetFiles(const std::string& dir);
    // Each ends in "/".
    static std::vector<std::string> GetDirectories(const std::string& dir);

    // Makes the missing parents too. Throws std::ios_base::failure.
    static void Create(const std::string& dir);
};

}  // namespace ds::util::io
