#pragma once

#include "fs/flash_volume/directory_tree.h"

namespace fs::fvol {

// Reads all tables and chains once, and fails with kInconsistent where they contradict each other. It changes nothing.
// Blocks and records that nothing refers to pass: they cost space but harm no file. The removal list must be empty.
void FvolCheck(Store& store, DirectoryTree& tree);

}  // namespace fs::fvol
