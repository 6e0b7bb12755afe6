// The key store of the device, which lives from `init_system` to the end of the run.
#pragma once

#include "libzelt/store/storage.h"

namespace zelt {

/// Raises before `init_system` has made it.
[[nodiscard]] storage& syskeystore();

/// The file of the system key store in the current security mode.
[[nodiscard]] const char* default_keystore_name();

/// Opens the system key store, read-only. A file that is not authentic is deleted in the software mode, lowers the
/// hardware mode to software, and leaves the enforced mode with the built-in root alone.
void open_syskeystore();

}  // namespace zelt
