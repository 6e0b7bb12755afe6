// Takes an SD card from power-on to the transfer state, on a 4-bit bus, and learns what it is.
#pragma once

#include <cstdint>

#include "fs/drivers/sd_link.h"

namespace fs::sd {

struct CardProperties {
    std::uint32_t sectorCount = 0;
    std::uint32_t eraseUnit = 1;  // in sectors
    bool byteAddressed = false;
    bool writeProtected = false;
    bool takesBlockCount = false;
    bool discards = false;
};

// Throws Failure, as the link does.
[[nodiscard]] CardProperties sd_config(Link& link);

}  // namespace fs::sd
