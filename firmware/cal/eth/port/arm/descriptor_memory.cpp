/*
 * Hands out one static block of uncached memory, aligned to 8 bytes, for descriptors.
 */
#include "cal/eth/descriptor_memory.h"

#include "board/memory_map.h"

namespace cal::eth {

std::uint32_t* descriptorMemory() {
    BOARD_UNCACHED alignas(8) static std::uint32_t memory[kDescriptorMemorySize / sizeof(std::uint32_t)];
    return memory;
}

}  // namespace cal::eth
