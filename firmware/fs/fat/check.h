#pragma once

#include "fs/fat/store.h"

namespace fs::fat {

// Walks the whole tree, repairs entries and chains, frees what nothing reaches, and commits. It tells the table which
// clusters are free.
void checkVolume(Store& store);

// Whether a volume at rest needs the check all the same: it holds the marks of a rename that was cut, which a PC's
// check leaves in place while it marks the volume clean, or two folders or two files that name the same first cluster,
// of which removing one would free what the other still names. Reads every directory once.
[[nodiscard]] bool needsCheckAtRest(Store& store);

}  // namespace fs::fat
