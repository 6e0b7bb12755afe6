// What differs between the families of serial NOR chips: their status and configuration registers.
#pragma once

#include "fs/drivers/spi_nor_link.h"

namespace fs {

// Enables the quad commands with the dummy cycles that the driver sends. A register that is right is not written.
[[nodiscard]] int configureChip(SpiNorLink& link);

void printChipRegisters(SpiNorLink& link);

}  // namespace fs
