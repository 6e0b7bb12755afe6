// Rebuilds the state of a translation layer from the flash, and finishes or undoes what a power loss interrupted.
#pragma once

#include "fs/ftl/sector_map.h"

namespace fs::ftl {

// A region that is blank or foreign comes up empty. Fails with kInconsistent when the map and the tags disagree.
void recover(Region& region, BlockTable& blocks, SectorMap& map);

// Unmaps every sector. Once it has begun, the next mount completes it.
void ftl_format(BlockTable& blocks, SectorMap& map);

}  // namespace fs::ftl
