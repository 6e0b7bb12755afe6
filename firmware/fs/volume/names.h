// The spelling of names and paths.
#pragma once

#include <string_view>

namespace fs {

// Fails with kInvalid or kNameTooLong unless the text can name a volume, file or directory. An empty text passes.
void FsCheckName(std::string_view name);

// Drops a leading run of "/" and "./".
[[nodiscard]] std::string_view skipSeparators(std::string_view path);

}  // namespace fs
