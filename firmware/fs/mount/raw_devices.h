#pragma once

#include "fs/volume/module.h"

namespace fs {

// Serves "/dev/bootflash" and "/dev/crashflash", once mounting "flash0" has identified their chip. Their regions
// overlap, so only one may be open at a time, and only once. Written bytes reach the flash at a flush or close.
[[nodiscard]] Module& DvrsModule();

}  // namespace fs
