// The build's trust anchor and secrets. The definitions are generated from the secrets folder; docs/security.md says
// what each one protects.
#pragma once

#include "libzelt/core/bytes.h"

namespace zelt::secrets {

extern const byte_view root_certificate;  ///< DER.
extern const byte_view default_key;
extern const byte_view random_seed;

extern const byte_span premaster_salt;  ///< Writable, because it is wiped after its one use.
extern const byte_view authorization_label;
extern const byte_view soft_master_fill;

extern const byte_view soft_key_secret;
extern const byte_view soft_key_label;
extern const byte_view hard_encryption_prefix;
extern const byte_view hard_mac_prefix;

}  // namespace zelt::secrets
