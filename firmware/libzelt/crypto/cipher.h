// AES-256-CBC with PKCS#7 padding.
#pragma once

#include <mbedtls/cipher.h>

#include "libzelt/crypto/mbedtls_call.h"
#include "libzelt/crypto/secret.h"

namespace zelt::crypto {

inline constexpr std::size_t aes_block_size = 16;

/// The length of the ciphertext: padding adds 1 to 16 bytes.
constexpr std::uint64_t padded_size(std::uint64_t plaintext_size) {
    return (plaintext_size / aes_block_size + 1) * aes_block_size;
}

/// One message, passed through in pieces.
class cbc_cipher {
public:
    /// Raises unless the key has 32 bytes.
    cbc_cipher(byte_view key, mbedtls_operation_t operation);

    void start(byte_view iv);
    /// Returns the number of bytes written. `output` has room for one cipher block more than `input`.
    [[nodiscard]] std::size_t update(byte_view input, byte_span output);
    /// Writes what was held back, at most one cipher block. Raises for bad padding.
    [[nodiscard]] std::size_t finish(byte_span output);

private:
    lib::owned<mbedtls_cipher_context_t, mbedtls_cipher_init, mbedtls_cipher_free> m_context;
};

/// A fresh random IV followed by the ciphertext.
[[nodiscard]] bytes enc(byte_view key, byte_view plaintext);

/// The inverse of `enc`; raises for input that it cannot have made.
[[nodiscard]] secret_bytes dec(byte_view key, byte_view input);

}  // namespace zelt::crypto
