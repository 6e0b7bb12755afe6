// Changes of the security mode, which happen during `init_system` only.
#pragma once

#include "libzelt/core/state.h"

namespace zelt {

/// Leaving the enforced mode wipes the device's root keys.
void set_security_mode(security_mode_t mode);

}  // namespace zelt
