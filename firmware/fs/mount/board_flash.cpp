#include "fs/mount/board_flash.h"

#include <algorithm>

#include "fs/port/port.h"

namespace fs {
namespace {

// A translation layer numbers its sectors with 16 bits and keeps one value for "none", so 32 MiB is a block too many.
constexpr std::uint32_t kLargestRegion = 511 * SpiNorFlash::kEraseBlockSize;

constinit BoardFlash flash0(0, kFlash0Region);
constinit BoardFlash flash1(1, {"flash1", 0, SpiNorFlash::kEraseBlockSize, 0});

}  // namespace

bool BoardFlash::identify() {
    // The raw devices may be using the driver, which must not change under them in the middle of an operation.
    const AcquiredPort acquired(port);
    const SpiNorChipInfo* chip = probeSpiNorChip(port);
    if (chip != nullptr) {
        driver.emplace(port, *chip);
    }
    usable = chip != nullptr && driver->configure() == 0;
    return usable;
}

BoardFlash& init_flash0_drivers() {
    return flash0;
}

BoardFlash* init_flash1_drivers() {
    const SpiNorChipInfo* chip = probeSpiNorChip(flash1.port);
    if (chip == nullptr) {
        DoruduRIVPrintf("No flash chip detected (cs1)!\n");
        return nullptr;
    }
    flash1.region.size = std::min(chip->size(), kLargestRegion);
    return &flash1;
}

}  // namespace fs
