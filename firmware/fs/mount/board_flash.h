// The two flash chips of the board, and how they are divided.
#pragma once

#include <optional>

#include "fs/drivers/spi_nor_flash.h"

namespace fs {

// On chip select 0. The crash area is the end of the boot area.
constexpr FlashRegion kBootFlashRegion{"bootflash", 0x260000, SpiNorFlash::kEraseBlockSize, 0};
constexpr FlashRegion kCrashFlashRegion{"crashflash", 0x40000, SpiNorFlash::kEraseBlockSize, 0x220000};
constexpr FlashRegion kFlash0Region{"flash0", 0xDA0000, SpiNorFlash::kEraseBlockSize, 0x260000};

struct BoardFlash {
    constexpr BoardFlash(unsigned chipSelect, const FlashRegion& volumeRegion)
        : port(chipSelect), region(volumeRegion) {}

    // Identifies and configures the chip. False when either fails.
    [[nodiscard]] bool identify();

    QspiPort port;
    FlashRegion region;  // that of its volume
    std::optional<SpiNorFlash> driver;
    bool usable = false;  // the last identification succeeded
};

// Chip select 0, whether it has been identified or not.
[[nodiscard]] BoardFlash& init_flash0_drivers();

// Chip select 1, with a region as large as its chip allows. Null, after a message, when no known chip answers.
[[nodiscard]] BoardFlash* init_flash1_drivers();

}  // namespace fs
