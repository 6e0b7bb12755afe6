#include "libzelt/crypto/cipher.h"

#include "libzelt/core/error.h"
#include "libzelt/crypto/random.h"

namespace zelt::crypto {
namespace {

std::size_t run(cbc_cipher cipher, byte_view iv, byte_view input, byte_span output) {
    cipher.start(iv);
    const std::size_t count = cipher.update(input, output);
    return count + cipher.finish(output.subspan(count));
}

}  // namespace

cbc_cipher::cbc_cipher(byte_view key, mbedtls_operation_t operation) {
    if (mbedtls_cipher_setup(m_context.get(), mbedtls_cipher_info_from_type(MBEDTLS_CIPHER_AES_256_CBC)) != 0) {
        ZELT_RAISE("mbedtls_cipher_setup failed");
    }
    ZELT_CHECK(mbedtls_cipher_set_padding_mode(m_context.get(), MBEDTLS_PADDING_PKCS7));
    ZELT_CHECK(mbedtls_cipher_setkey(m_context.get(), key.data(), static_cast<int>(key.size() * 8), operation));
}

void cbc_cipher::start(byte_view iv) {
    ZELT_CHECK(mbedtls_cipher_set_iv(m_context.get(), iv.data(), iv.size()));
    ZELT_CHECK(mbedtls_cipher_reset(m_context.get()));
}

std::size_t cbc_cipher::update(byte_view input, byte_span output) {
    std::size_t count = 0;
    if (!input.empty()) {
        ZELT_CHECK(mbedtls_cipher_update(m_context.get(), input.data(), input.size(), output.data(), &count));
    }
    return count;
}

std::size_t cbc_cipher::finish(byte_span output) {
    std::size_t count = 0;
    ZELT_CHECK(mbedtls_cipher_finish(m_context.get(), output.data(), &count));
    return count;
}

bytes enc(byte_view key, byte_view plaintext) {
    bytes output(aes_block_size + static_cast<std::size_t>(padded_size(plaintext.size())));
    const byte_span iv = byte_span(output).first(aes_block_size);
    random::sysrand().fill(iv);
    run(cbc_cipher(key, MBEDTLS_ENCRYPT), iv, plaintext, byte_span(output).subspan(aes_block_size));
    return output;
}

secret_bytes dec(byte_view key, byte_view input) {
    if (input.size() < aes_block_size) {
        ZELT_CHECK(MBEDTLS_ERR_CIPHER_FULL_BLOCK_EXPECTED);
    }
    secret_bytes output(input.size());
    output.resize(
        run(cbc_cipher(key, MBEDTLS_DECRYPT), input.first(aes_block_size), input.subspan(aes_block_size), output));
    return output;
}

}  // namespace zelt::crypto
