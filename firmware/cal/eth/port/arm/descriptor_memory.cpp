#include "cal/eth/descriptor_memory.h"

extern "C" std::uint32_t __uncached_data_start[];

namespace cal::eth {

std::uint32_t* descriptorMemory() {
    return __uncached_data_start;
}

}  // namespace cal::eth
