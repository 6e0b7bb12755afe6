// A stage that reads the ENCF format (docs/release-format.md). No byte is decrypted before its block's MAC has passed.
#pragma once

#include <optional>

#include "libzelt/crypto/cipher.h"
#include "libzelt/stream/algorithms.h"
#include "libzelt/stream/streamer.h"

namespace zelt::stream {

class decryptor : public streamer {
public:
    /// Raises for another algorithm than AES-CBC, and for a key that does not have 32 bytes.
    decryptor(streamer* source, byte_view key, enc_alg algorithm);

    unsigned read(byte_span buffer) override;
    /// Known once the header has been read.
    [[nodiscard]] unsigned size() const override { return m_plaintext_size.value_or(unknown_size); }

private:
    void read_header();
    [[nodiscard]] byte_view read_authentic_block();
    void decrypt_next_block();

    secret_bytes m_key;
    crypto::cbc_cipher m_cipher;
    std::optional<unsigned> m_plaintext_size;
    unsigned m_block_size = 0;
    std::uint32_t m_block_number = 0;
    std::uint64_t m_ciphertext_left = 0;
    std::uint64_t m_decrypted = 0;
    bytes m_ciphertext;
    bytes m_plaintext;
    byte_view m_undelivered;  ///< The rest of `m_plaintext`.
};

}  // namespace zelt::stream
