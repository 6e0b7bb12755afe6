// The master secret, which only this processor together with this secure element can compute, and the device's name.
#pragma once

#include <string>

#include "libzelt/element/keystorage.h"

namespace zelt {

// Empty until `derive_master_key` has run.
extern std::string system_id;    ///< Sixteen hex digits, or "zero" without a premaster key.
extern std::string system_name;  ///< Names the device's own certificate and key in the key store.

/// True when the master secret came from the chip and is now present in the key area. Without a usable chip (`element`
/// may be null) it is absent afterwards; no `zelt::error` is raised for that.
bool derive_master_key(keystorage* element);

}  // namespace zelt
