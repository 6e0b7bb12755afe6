#include "libzelt/pki/pkey.h"

#include <mbedtls/ecdh.h>

#include "libzelt/crypto/encoding.h"
#include "libzelt/crypto/random.h"

namespace zelt {
namespace {

constexpr std::size_t longest_non_key = 64;
constexpr std::size_t max_public_key_size = 1024;
constexpr std::size_t max_private_key_size = 2048;

}  // namespace

pkey::pkey(byte_view data) : pkey() {
    if (data.size() > longest_non_key) {
        ZELT_CHECK(mbedtls_pk_parse_key(m_context->get(), data.data(), data.size(), nullptr, 0));
    }
}

secret_bytes pkey::ecdh(const mbedtls_ecp_point& peer) {
    mbedtls_ecp_keypair* own = keypair();
    if (own == nullptr) {
        ZELT_CHECK(MBEDTLS_ERR_PK_TYPE_MISMATCH);
    }
    big_number shared;
    ZELT_CHECK(mbedtls_ecdh_compute_shared(&own->grp, shared.get(), &peer, &own->d, mbedtls_ctr_drbg_random,
                                           random::sysrand().drbg()));
    secret_bytes secret((own->grp.pbits + 7) / 8);
    ZELT_CHECK(mbedtls_mpi_write_binary(shared.get(), secret.data(), secret.size()));
    return secret;
}

mbedtls_ecp_keypair* pkey::keypair() {
    return mbedtls_pk_can_do(pk(), MBEDTLS_PK_ECKEY) != 0 ? mbedtls_pk_ec(*pk()) : nullptr;
}

byte_view pkey::as_bin() const {
    if (m_der.empty()) {
        secret_bytes buffer(max_private_key_size);
        const unsigned size =
            ZELT_CHECK_LENGTH(mbedtls_pk_write_key_der(m_context->get(), buffer.data(), buffer.size()));
        m_der.assign(buffer.end() - size, buffer.end());
    }
    return m_der;
}

std::string pkey::as_string() const {
    const bool is_rsa = mbedtls_pk_get_type(m_context->get()) == MBEDTLS_PK_RSA;
    return crypto::armour(
        is_rsa ? crypto::armour_lines{"-----BEGIN RSA PRIVATE KEY-----\n", "-----END RSA PRIVATE KEY-----"}
               : crypto::armour_lines{"-----BEGIN EC PRIVATE KEY-----\n", "-----END EC PRIVATE KEY-----"},
        as_bin());
}

bytes pkey::pubkey() const {
    return public_key_der(*m_context->get());
}

bytes public_key_der(mbedtls_pk_context& key) {
    bytes buffer(max_public_key_size);
    const unsigned size = ZELT_CHECK_LENGTH(mbedtls_pk_write_pubkey_der(&key, buffer.data(), buffer.size()));
    return {buffer.end() - size, buffer.end()};
}

}  // namespace zelt
