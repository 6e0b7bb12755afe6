#include "libzelt/pki/certificate_parser.h"

#include <mbedtls/oid.h>
#include <mbedtls/pem.h>

#include <algorithm>
#include <cstring>
#include <gsl/util>
#include <string_view>

#include "libzelt/core/error.h"
#include "libzelt/crypto/mbedtls_call.h"
#include "libzelt/pki/policy_extension.h"

namespace zelt {
namespace {

constexpr std::string_view pem_begin = "-----BEGIN CERTIFICATE-----";
constexpr std::string_view pem_end = "-----END CERTIFICATE-----";

struct extension_screen {
    bool constrained = false;
    bool critical_unknown = false;
};

bool is_oid(const mbedtls_x509_buf& oid, byte_view wanted) {
    return std::ranges::equal(byte_view(oid.p, oid.len), wanted);
}

byte_view oid_bytes(const char* oid, std::size_t length) {
    return {reinterpret_cast<const std::uint8_t*>(oid), length};
}

// Called for each extension that the TLS library does not understand, and for certificate policies other than
// anyPolicy. An error refuses the certificate when the extension is critical, and is ignored when it is not; name
// constraints are noted either way, since nothing here would keep an authority to them.
int screen_extension(void* context, mbedtls_x509_crt const*, mbedtls_x509_buf const* oid, int critical,
                     const unsigned char*, const unsigned char*) {
    if (is_oid(*oid, policy_oid)) {
        return 0;
    }
    extension_screen& screen = *static_cast<extension_screen*>(context);
    if (is_oid(*oid, oid_bytes(MBEDTLS_OID_NAME_CONSTRAINTS, MBEDTLS_OID_SIZE(MBEDTLS_OID_NAME_CONSTRAINTS)))) {
        screen.constrained = true;
    } else if (critical != 0) {
        screen.critical_unknown = true;
    }
    return MBEDTLS_ERR_X509_FEATURE_UNAVAILABLE;
}

const mbedtls_x509_crt& last_of(const mbedtls_x509_crt& list) {
    const mbedtls_x509_crt* last = &list;
    while (last->next != nullptr) {
        last = last->next;
    }
    return *last;
}

void require_bounded_key(const mbedtls_x509_crt& parsed) {
    if (mbedtls_pk_get_type(&parsed.pk) != MBEDTLS_PK_RSA) {
        return;
    }
    const mbedtls_rsa_context& key = *mbedtls_pk_rsa(parsed.pk);
    const std::size_t modulus = mbedtls_mpi_bitlen(&key.N);
    const std::size_t exponent = mbedtls_mpi_bitlen(&key.E);
    if (modulus > largest_rsa_modulus_bits || exponent > largest_rsa_exponent_bits) {
        ZELT_RAISE("RSA key of %u bits with an exponent of %u bits is beyond %u and %u bits",
                   static_cast<unsigned>(modulus), static_cast<unsigned>(exponent),
                   static_cast<unsigned>(largest_rsa_modulus_bits), static_cast<unsigned>(largest_rsa_exponent_bits));
    }
}

}  // namespace

void parse_certificate(mbedtls_x509_crt& list, byte_view der) {
    extension_screen screen;
    const int result =
        mbedtls_x509_crt_parse_der_with_ext_cb(&list, der.data(), der.size(), 1, screen_extension, &screen);
    if (screen.constrained) {
        ZELT_RAISE("certificate has name constraints, which are not supported");
    }
    if (screen.critical_unknown) {
        ZELT_RAISE("certificate has a critical extension that is not supported");
    }
    ZELT_CHECK(result);
    require_bounded_key(last_of(list));
}

bytes der_of_first_certificate(byte_view data) {
    const auto* text = reinterpret_cast<const char*>(data.data());
    if (data.empty() || data.back() != 0 || std::strstr(text, pem_begin.data()) == nullptr) {
        return {data.begin(), data.end()};
    }
    mbedtls_pem_context pem;
    mbedtls_pem_init(&pem);
    const auto release = gsl::finally([&] { mbedtls_pem_free(&pem); });
    std::size_t used = 0;
    ZELT_CHECK(mbedtls_pem_read_buffer(&pem, pem_begin.data(), pem_end.data(), data.data(), nullptr, 0, &used));
    return {pem.buf, pem.buf + pem.buflen};
}

}  // namespace zelt
