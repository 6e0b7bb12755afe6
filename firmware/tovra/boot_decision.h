#pragma once

#include "tovra/image_loader.h"
#include "tovra/key_stores.h"
#include "tovra/recovery_interface.h"

namespace tovra {

// Starts the firmware on flash if it may be started, and otherwise runs fallback mode and tries once more.
// Returns only when nothing could be started.
void bootOrFallBack(KeyStores& keyStores, IRecovery& recovery);

}  // namespace tovra
