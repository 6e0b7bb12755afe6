// Whether a release is genuine, and whether it may boot. Booting from flash and from the network both ask here.
#pragma once

#include <string>

#include "libzelt/boot/manifest.h"
#include "libzelt/store/storage.h"
#include "libzelt/trust/security_context.h"

namespace zelt {

/// The contents of a release's four describing files. One that is missing is empty.
struct release_files {
    bytes manifest;
    bytes signature;
    bytes certificate;  ///< The signer's, in DER form.
    bytes credentials;
};

/// True when the signature matches, the signer chains to a root of the key store, and the bundle could be evaluated;
/// `context` then has the credentials granted to the signer. The manifest is parsed into `parsed` in every case but a
/// signature that does not match. Raises for a manifest or certificate that does not parse.
[[nodiscard]] bool load_and_verify_manifest(storage& store, const release_files& files, manifest& parsed,
                                            security_context& context, std::string& report);

/// As above; in the enforced mode it also raises "Boot authorization failed" unless the signer has a credential for
/// system firmware.
[[nodiscard]] bool authorize_boot(storage& store, const release_files& files, manifest& parsed);

}  // namespace zelt
