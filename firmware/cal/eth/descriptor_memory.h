// Where the MAC's descriptor rings lie.
#pragma once

#include <cstdint>

namespace cal::eth {

// The start of at least 128 KiB that no cache holds.
std::uint32_t* descriptorMemory();

}  // namespace cal::eth
