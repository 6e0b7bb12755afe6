// SHA-256, and the HMAC and key derivation built on it.
#pragma once

#include <mbedtls/md.h>

#include <initializer_list>

#include "libzelt/crypto/mbedtls_call.h"
#include "libzelt/crypto/secret.h"

namespace zelt::crypto {

inline constexpr std::size_t digest_size = 32;

/// Many digests here are keys, so all are wiped.
using digest = secret_array<digest_size>;

using md_context = lib::owned<mbedtls_md_context_t, mbedtls_md_init, mbedtls_md_free>;

/// A digest of data that arrives in pieces.
class sha256_context {
public:
    sha256_context();
    void update(byte_view data);
    [[nodiscard]] digest finish();

private:
    md_context m_context;
};

// A list of parts stands for their concatenation.

[[nodiscard]] digest sha256(std::initializer_list<byte_view> parts);
[[nodiscard]] digest hmac_sha256(byte_view key, std::initializer_list<byte_view> parts);

void pbkdf2_sha256(byte_view password, byte_view salt, unsigned iterations, byte_span output);

}  // namespace zelt::crypto
