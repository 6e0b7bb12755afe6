/*
 * Hands out one static array of ordinary memory, the same at each call.
 */
#include "cal/eth/descriptor_memory.h"

#include <array>

namespace cal::eth {

std::uint32_t* descriptorMemory() {
    static std::array<std::uint32_t, kDescriptorMemorySize / sizeof(std::uint32_t)> memory;
    return memory.data();
}

}  // namespace cal::eth
