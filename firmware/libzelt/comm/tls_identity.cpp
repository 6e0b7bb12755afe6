/*
 * Fills an identity in one of two ways: `load` takes a stored certificate and follows its issuers
 * through the key store, while `generate` makes a key and signs a certificate with it. Both add to
 * what is already there, so they expect an empty identity. Both also set `m_key`, which points
 * either to a key obtained from the key store or to the one that `m_generated_key` owns.
 */
#include "libzelt/comm/tls_identity.h"

#include <mbedtls/x509_csr.h>

#include "libzelt/core/error.h"
#include "libzelt/crypto/random.h"

namespace zelt {
namespace {

using request_writer = lib::owned<mbedtls_x509write_csr, mbedtls_x509write_csr_init, mbedtls_x509write_csr_free>;

constexpr std::size_t max_request_size = 4096;

std::unique_ptr<pkey> generate_key() {
    auto key = std::make_unique<pkey>();
    // Setup comes first because it allocates the elliptic curve context that the key generation
    // then fills.
    ZELT_CHECK(mbedtls_pk_setup(key->pk(), mbedtls_pk_info_from_type(MBEDTLS_PK_ECKEY)));
    ZELT_CHECK(mbedtls_ecp_gen_key(MBEDTLS_ECP_DP_SECP256R1, key->keypair(), mbedtls_ctr_drbg_random,
                                   random::sysrand().drbg()));
    return key;
}

bytes write_request(pkey& key, const std::string& subject) {
    if (subject.find("dnQualifier") != std::string::npos) {
        ZELT_RAISE("Should not give dnQualifier as part of subject name");
    }
    request_writer writer;
    mbedtls_x509write_csr_set_md_alg(writer.get(), MBEDTLS_MD_SHA256);
    mbedtls_x509write_csr_set_key(writer.get(), key.pk());
    ZELT_CHECK(mbedtls_x509write_csr_set_subject_name(writer.get(), subject.c_str()));

    bytes buffer(max_request_size);
    const unsigned length = ZELT_CHECK_LENGTH(mbedtls_x509write_csr_der(
        writer.get(), buffer.data(), buffer.size(), mbedtls_ctr_drbg_random, random::sysrand().drbg()));
    ZELT_DETAIL("Written CSR: %u bytes", length);
    // The library writes the DER at the end of the buffer, not at its start: a request of 300
    // bytes lies at offsets 3796 to 4095.
    return {buffer.end() - length, buffer.end()};
}

certificate placeholder_issuer(const srequest& request) {
    const std::string name = dist_name::print(request.csr->subject);
    ZELT_DETAIL("Issuer name '%s'", name.c_str());
    certificate placeholder;
    placeholder.subject[certificate::whole_name] = name;
    ZELT_DETAIL("Placeholder  %s", placeholder.subject_name().c_str());
    return placeholder;
}

}  // namespace

void tls_identity::load(storage& keystore, const std::string& name, const certificate& root) {
    const int position = keystore.find(name, certificate::stored_type);
    if (position == storage::not_found) {
        ZELT_NOTICE("did not find identity '%s'", name.c_str());
        return;
    }
    ZELT_DETAIL("Build trust chain for '%s'", name.c_str());
    append(keystore.get<certificate>(position));
    ZELT_DETAIL("Building trust chain for '%s'", m_certificates.front().short_name().c_str());
    append_issuers(keystore);
    ZELT_DETAIL("Cert chain of %u CAs ending at %s(%s)", length_of(m_certificates), root.short_name().c_str(),
                root.fp.short_hex().c_str());
    m_key = keystore.int_item<pkey>(keystore.find(name, pkey::stored_type));
}

void tls_identity::append_issuers(storage& keystore) {
    // No peer accepts a longer chain, and authorities that have signed each other would make it endless.
    while (m_certificates.size() <= MBEDTLS_X509_MAX_INTERMEDIATE_CA + 1) {
        // A reference into the vector, which `append` may reallocate; it must not be used after
        // the `append` at the end of the turn.
        const certificate& last = m_certificates.back();
        if (last.subject_name() == last.issuer_name()) {
            ZELT_DETAIL("A self signed certificate '%s' detected", last.short_name().c_str());
            return;
        }
        const int position = keystore.find_subject(last.issuer_name());
        if (position == storage::not_found) {
            ZELT_RAISE("missing certificate '%s'", last.issuer_name().c_str());
        }
        const auto issuer = keystore.get<certificate>(position);
        // The issuer was found by name alone; only the signature shows that it really issued
        // `last`.
        if (!issuer.has_signed(last)) {
            ZELT_RAISE("trust chain from %s to %s is broken", last.subject_name().c_str(),
                       issuer.subject_name().c_str());
        }
        // The root is not appended: a peer can trust it only if it holds it already. With a
        // library limit of 8, it must turn up while the chain has at most 9 certificates, the own
        // one and 8 issuers; a tenth ends the loop and raises.
        if (issuer.is_root()) {
            return;
        }
        append(issuer);
    }
    ZELT_RAISE("trust chain of %s does not end", m_certificates.front().subject_name().c_str());
}

void tls_identity::generate(const std::string& name) {
    ZELT_DETAIL("Generate temporary server certificate");
    m_generated_key = generate_key();
    m_key = m_generated_key.get();

    srequest request(write_request(*m_generated_key, "CN=" + name));
    ZELT_DETAIL("Parsed CSR");
    // One key signs both certificates. The first serves only as issuer of the second and is not
    // appended, so the peer is shown a single certificate.
    const certificate authority = m_key->sign(request, certificate::type::limited_ca, placeholder_issuer(request), "");
    append(m_key->sign(request, certificate::type::end_entity, authority, ""));
}

void tls_identity::append(const certificate& next) {
    // The library's chain and the list must hold the same certificates in the same order.
    m_chain.append(next);
    m_certificates.push_back(next);
}

}  // namespace zelt
