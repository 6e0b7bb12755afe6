#pragma once

#include <cstddef>
#include <string>

namespace cal::fs {

// Removes a directory with all that is in it, committing after each removal. Stops at the first failure, which a path
// beyond `longestPath` is too: 0, or -1 with errno.
[[nodiscard]] int removeTree(std::string directory, std::size_t longestPath);

}  // namespace cal::fs
