#include "libzelt/pki/pkeyif.h"

#include <mbedtls/asn1write.h>
#include <mbedtls/oid.h>

#include "libzelt/core/error.h"
#include "libzelt/crypto/random.h"
#include "libzelt/pki/policy_extension.h"

namespace zelt {
namespace {

using certificate_writer = lib::owned<mbedtls_x509write_cert, mbedtls_x509write_crt_init, mbedtls_x509write_crt_free>;

constexpr std::size_t serial_size = 12;
constexpr std::size_t max_subject_length = 4095;
constexpr std::size_t max_certificate_size = 4096;
constexpr const char* valid_from = "20200110000000";
constexpr const char* valid_to = "20231231235959";

void set_random_serial(mbedtls_x509write_cert* writer) {
    big_number serial;
    ZELT_CHECK(mbedtls_mpi_fill_random(serial.get(), serial_size, mbedtls_ctr_drbg_random, random::sysrand().drbg()));
    ZELT_CHECK(mbedtls_x509write_crt_set_serial(writer, serial.get()));
}

void set_validity(mbedtls_x509write_cert* writer) {
    ZELT_DETAIL("No reliable clock in UCOS yet, set validity till 2023");
    ZELT_CHECK(mbedtls_x509write_crt_set_validity(writer, valid_from, valid_to));
    ZELT_DETAIL("Valid from %s to %s", valid_from, valid_to);
}

std::string subject_bound_to(const std::string& policy_name, const srequest& request) {
    std::string subject = dist_name::print(request.csr->subject);
    ZELT_DETAIL("Subject name '%s'", subject.c_str());
    const std::string attribute = "dnQualifier=";
    // Every occurrence counts: the text is parsed again, and the last one would name the policy.
    std::size_t start = subject.find(attribute);
    if (start == std::string::npos && !policy_name.empty()) {
        subject += (subject.empty() ? "" : ", ") + attribute + policy_name;
    }
    for (; start != std::string::npos; start = subject.find(attribute, start + 1)) {
        const std::string stated = subject.substr(start, subject.find(',', start) - start);
        if (policy_name.empty()) {
            ZELT_RAISE("Must give policy to match '%s'", stated.c_str());
        }
        if (stated != attribute + policy_name) {
            ZELT_RAISE("dnQualifer '%s' doesn't match given policy '%s'", stated.substr(attribute.size()).c_str(),
                       policy_name.c_str());
        }
    }
    if (subject.size() > max_subject_length) {
        ZELT_RAISE("Certificate subject name overflow");
    }
    return subject;
}

void add_policy_extension(mbedtls_x509write_cert* writer) {
    constexpr std::array<std::uint8_t, 2> asn1_null{MBEDTLS_ASN1_NULL, 0};
    constexpr int critical = 1;
    ZELT_CHECK(mbedtls_x509write_crt_set_extension(writer, cc::asText(policy_oid).data(), policy_oid.size(), critical,
                                                   asn1_null.data(), asn1_null.size()));
}

void set_role(mbedtls_x509write_cert* writer, certificate::type kind) {
    constexpr int limited_depth = 5;
    constexpr int any_depth = -1;
    constexpr unsigned authority_usage = MBEDTLS_X509_KU_KEY_CERT_SIGN | MBEDTLS_X509_KU_CRL_SIGN;
    constexpr unsigned end_entity_usage = MBEDTLS_X509_KU_DIGITAL_SIGNATURE | MBEDTLS_X509_KU_NON_REPUDIATION |
                                          MBEDTLS_X509_KU_KEY_ENCIPHERMENT | MBEDTLS_X509_KU_DATA_ENCIPHERMENT |
                                          MBEDTLS_X509_KU_KEY_AGREEMENT;
    const bool limited = kind == certificate::type::limited_ca;
    const bool authority = limited || kind == certificate::type::unlimited_ca;
    ZELT_CHECK(mbedtls_x509write_crt_set_basic_constraints(writer, authority, limited ? limited_depth : any_depth));
    ZELT_CHECK(mbedtls_x509write_crt_set_key_usage(writer, authority ? authority_usage : end_entity_usage));
}

// Attribute by attribute, with the string types: a chain is built by comparing these names. The copy is taken from the
// list that the TLS library parsed with the issuer, so its DER is not parsed a second time.
// The issuer's subject as its bytes say, with the type of each string, so that chains match byte for byte.
void copy_name(const mbedtls_x509_crt& issuer, mbedtls_asn1_named_data*& list) {
    const mbedtls_x509_buf& raw = issuer.subject_raw;
    ZELT_DETAIL("DER data at %p:%u", static_cast<const void*>(raw.p), static_cast<unsigned>(raw.len));
    unsigned char* cursor = raw.p;
    std::size_t length = 0;
    ZELT_CHECK(
        mbedtls_asn1_get_tag(&cursor, raw.p + raw.len, &length, MBEDTLS_ASN1_CONSTRUCTED | MBEDTLS_ASN1_SEQUENCE));
    ZELT_DETAIL("DER len %u", static_cast<unsigned>(length));
    for (const mbedtls_x509_name* attribute = &issuer.subject; attribute != nullptr; attribute = attribute->next) {
        const char* short_name = "?";
        static_cast<void>(mbedtls_oid_get_attr_short_name(&attribute->oid, &short_name));
        ZELT_DETAIL("Name at %p : %s, oid ptr %p", static_cast<const void*>(attribute), short_name,
                    static_cast<const void*>(attribute->oid.p));
        // Stored on its own and then linked, because storing into the list would merge repeated attributes.
        mbedtls_asn1_named_data* copy = nullptr;
        if (mbedtls_asn1_store_named_data(&copy, reinterpret_cast<const char*>(attribute->oid.p), attribute->oid.len,
                                          attribute->val.p, attribute->val.len) == nullptr) {
            ZELT_CHECK(MBEDTLS_ERR_X509_ALLOC_FAILED);
        }
        copy->val.tag = attribute->val.tag;
        ZELT_DETAIL("x = %p, crt.issuer = %p", static_cast<const void*>(copy), static_cast<const void*>(list));
        copy->next = list;
        list = copy;
    }
}

void set_issuer_name(mbedtls_x509write_cert* writer, const certificate& issuer) {
    if (!issuer.empty() && issuer.crt()->subject.oid.p != nullptr) {
        ZELT_DETAIL("Copy issuer name directly");
        copy_name(*issuer.crt(), writer->issuer);
        return;
    }
    const std::string name = issuer.subject_name();
    if (name != "CN=null") {
        ZELT_NOTICE("Setting issuer '%s' from string, encoding might have changed", name.c_str());
    }
    ZELT_CHECK(mbedtls_x509write_crt_set_issuer_name(writer, name.c_str()));
}

certificate write_signed(mbedtls_x509write_cert* writer) {
    bytes buffer(max_certificate_size);
    const int result = mbedtls_x509write_crt_der(writer, buffer.data(), buffer.size(), mbedtls_ctr_drbg_random,
                                                 random::sysrand().drbg());
    ZELT_DETAIL("mbedtls_x509write_crt_der ret %d", result);
    return certificate(byte_view(buffer).last(ZELT_CHECK_LENGTH(result)));
}

}  // namespace

certificate pkeyif::sign(srequest& request, certificate::type kind, const certificate& issuer,
                         const std::string& policy_name) {
    ZELT_DETAIL("Signing certificate request");
    try {
        certificate_writer writer;
        set_random_serial(writer.get());
        mbedtls_x509write_crt_set_md_alg(writer.get(), MBEDTLS_MD_SHA256);
        mbedtls_x509write_crt_set_subject_key(writer.get(), &request.csr->pk);
        set_validity(writer.get());
        ZELT_CHECK(
            mbedtls_x509write_crt_set_subject_name(writer.get(), subject_bound_to(policy_name, request).c_str()));
        if (!policy_name.empty()) {
            add_policy_extension(writer.get());
        }
        set_role(writer.get(), kind);
        mbedtls_x509write_crt_set_issuer_key(writer.get(), pk());
        set_issuer_name(writer.get(), issuer);
        return write_signed(writer.get());
    } catch (const error& failure) {
        ZELT_RAISE("Signing by '%s' failed\n%s", issuer.subject_name().c_str(), failure.what());
    }
}

}  // namespace zelt
