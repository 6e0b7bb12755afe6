// The premaster key, which ties the device's secrets to its processor and its programmable logic.
#pragma once

#include "libzelt/crypto/secret.h"

namespace zelt {

/// Writes the premaster key to the key area, or leaves it absent when the logic's tag block does not answer. Works
/// once in a run, since it wipes the salt.
void compute_premaster_key();

/// The key that the secure element was personalised with. The premaster key must be present.
[[nodiscard]] secret_key derive_authorization_key();

}  // namespace zelt
