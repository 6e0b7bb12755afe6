#include "libzelt/crypto/digest.h"

#include <mbedtls/pkcs5.h>

namespace zelt::crypto {
namespace {

enum class use { plain = 0, hmac = 1 };

void set_up(md_context& context, use purpose) {
    ZELT_CHECK(
        mbedtls_md_setup(context.get(), mbedtls_md_info_from_type(MBEDTLS_MD_SHA256), static_cast<int>(purpose)));
}

}  // namespace

sha256_context::sha256_context() {
    set_up(m_context, use::plain);
    ZELT_CHECK(mbedtls_md_starts(m_context.get()));
}

void sha256_context::update(byte_view data) {
    ZELT_CHECK(mbedtls_md_update(m_context.get(), data.data(), data.size()));
}

digest sha256_context::finish() {
    digest result;
    ZELT_CHECK(mbedtls_md_finish(m_context.get(), result.data()));
    return result;
}

digest sha256(std::initializer_list<byte_view> parts) {
    sha256_context context;
    for (const byte_view part : parts) {
        context.update(part);
    }
    return context.finish();
}

digest hmac_sha256(byte_view key, std::initializer_list<byte_view> parts) {
    md_context context;
    set_up(context, use::hmac);
    ZELT_CHECK(mbedtls_md_hmac_starts(context.get(), key.data(), key.size()));
    for (const byte_view part : parts) {
        ZELT_CHECK(mbedtls_md_hmac_update(context.get(), part.data(), part.size()));
    }
    digest result;
    ZELT_CHECK(mbedtls_md_hmac_finish(context.get(), result.data()));
    return result;
}

void pbkdf2_sha256(byte_view password, byte_view salt, unsigned iterations, byte_span output) {
    md_context context;
    set_up(context, use::hmac);
    ZELT_CHECK(mbedtls_pkcs5_pbkdf2_hmac(context.get(), password.data(), password.size(), salt.data(), salt.size(),
                                         iterations, length_of(output), output.data()));
}

}  // namespace zelt::crypto
