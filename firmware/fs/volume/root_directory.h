#pragma once

#include "fs/volume/path_owner.h"

namespace fs {

// The directory "/". Its entries are the mounted volumes, and nothing can be created or removed in it.
[[nodiscard]] PathOwner& rootDirectory();

}  // namespace fs
