#pragma once

#include "fs/fat/store.h"

namespace fs::fat {

// Walks the whole tree, repairs entries and chains, frees what nothing reaches, and commits. It tells the table which
// clusters are free.
void check_disk(Store& store);

}  // namespace fs::fat
