// Loading the installed release, and starting what has been loaded.
#pragma once

#include "libzelt/store/storage.h"

// True when the release on flash has been verified and loaded. `entry` is null unless it named a firmware. A design
// that an earlier attempt left in the logic is cleared first, and false when that fails. It throws nothing: a release
// that could end the start-up would keep the board from ever reaching fallback mode.
[[nodiscard]] bool loadImagesFromFlash(zelt::storage& keyStore, void*& entry);

namespace tovra {

// True for an address in the first 8 MiB, other than 0; the entry holds the address itself, as the release names it. A
// refusal is logged.
[[nodiscard]] bool acceptEntry(const void* entry);

// Logs the address, and hands the core to it.
[[noreturn]] void startFirmware(const void* entry);

}  // namespace tovra
