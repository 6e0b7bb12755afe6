#pragma once

#include "fs/fat/geometry.h"
#include "fs/fat/medium.h"

namespace fs::fat {

// Writes an empty volume. Sectors that are right already are left alone.
void writeEmptyVolume(const Medium& medium, const Geometry& geometry, const VolumeDescriptor& descriptor);

}  // namespace fs::fat
