// Upkeep of the L1 and L2 data caches, for memory that is shared with a DMA engine or with a core whose cache is off.
#pragma once

#include <cstddef>

namespace soc {

constexpr std::size_t kCacheLineSize = 32;

// Before a device reads the range.
void cleanDataCache(const void* start, std::size_t size);
// Before and after a device writes the range. Lines that the range only partly covers are written back first.
void invalidateDataCache(void* start, std::size_t size);

}  // namespace soc
