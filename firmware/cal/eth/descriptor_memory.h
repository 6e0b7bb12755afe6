// Where the MAC's descriptor rings lie.
#pragma once

#include <cstdint>

namespace cal::eth {

inline constexpr std::uint32_t kDescriptorMemorySize = 128 * 1024;

// No cache holds it.
std::uint32_t* descriptorMemory();

}  // namespace cal::eth
