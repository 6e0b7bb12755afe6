#include "libzelt/pki/certificate.h"

#include <algorithm>

#include "cc/text.h"
#include "libzelt/core/error.h"
#include "libzelt/crypto/digest.h"
#include "libzelt/crypto/encoding.h"
#include "libzelt/pki/certificate_chain.h"
#include "libzelt/pki/certificate_parser.h"
#include "libzelt/pki/pkey.h"
#include "libzelt/pki/policy_extension.h"

namespace zelt {
namespace {

std::shared_ptr<x509_context> parse_one(byte_view data) {
    auto parsed = std::make_shared<x509_context>();
    try {
        parse_certificate(*parsed->get(), der_of_first_certificate(data));
    } catch (const error& failure) {
        if (crypto::is_armoured(data)) {
            ZELT_RAISE("'%s' is not a valid certificate presentation (%s)", cc::peerText(data).c_str(), failure.what());
        }
        ZELT_RAISE("certificate parsing failed of %d bytes of data (%s)", static_cast<int>(length_of(data)),
                   failure.what());
    }
    return parsed;
}

datetime::timestamp to_timestamp(const mbedtls_x509_time& time) {
    return datetime::time_from_utc(time.year, time.mon, time.day, time.hour, time.min, time.sec);
}

}  // namespace

void certificate::parse_data(byte_view data) {
    if (data.empty()) {
        ZELT_RAISE("'<null>' is not a valid certificate presentation");
    }
    m_crt = parse_one(data);
    fp = fingerprint::of(as_bin());
    key_fp = fingerprint::of(public_key_der(crt()->pk));
    subject.parse(&crt()->subject);
    issuer.parse(&crt()->issuer);
    pol = has_policy_extension(*crt()) ? embedded_policy() : nullptr;
}

std::shared_ptr<const policy> certificate::embedded_policy() const {
    const std::string* name = subject.value_of("dnQualifier");
    if (name == nullptr) {
        ZELT_RAISE("'%s' has policy extension but not Subject DNQ", cc::peerText(short_name()).c_str());
    }
    ZELT_DETAIL("'%s' has extension policy trust:%s", short_name().c_str(), name->c_str());
    auto granted = std::make_shared<policy>();
    granted->kind = policy_kind::trust;
    granted->holder = fp;
    granted->signer = fp;
    granted->name = *name;
    granted->not_after = to_timestamp(crt()->valid_to);
    granted->not_before = std::min(to_timestamp(crt()->valid_from), granted->not_after);
    granted->value = 1;
    return granted;
}

mbedtls_x509_crt* certificate::crt() const {
    if (empty()) {
        ZELT_RAISE("Certificate has not been initialized");
    }
    return m_crt->get();
}

std::string certificate::subject_name() const {
    if (!empty()) {
        return dist_name::print(crt()->subject);
    }
    if (const std::string* name = subject.value_of(whole_name)) {
        ZELT_DETAIL("Got __all__ %s", name->c_str());
        return *name;
    }
    return "<empty>";
}

std::string certificate::issuer_name() const {
    return dist_name::print(crt()->issuer);
}

std::string certificate::short_name() const {
    if (empty()) {
        return "<empty>";
    }
    if (const std::string* name = subject.value_of("CN")) {
        return name->substr(0, name->find("/emailAddress="));
    }
    for (const char* attribute : {"E", "UID", "O", "OU"}) {
        if (const std::string* name = subject.value_of(attribute)) {
            return *name;
        }
    }
    return subject_name();
}

// The names are compared as they are encoded, which for a self-issued certificate is the same. The printed names
// would do for an authority whose name differs from its issuer's only in what they show alike ("?" for every byte
// outside printable ASCII, "??" for every unknown attribute type), and it would then be trusted as a root.
bool certificate::is_root() const {
    const mbedtls_x509_crt& parsed = *crt();
    return parsed.ca_istrue != 0 && std::ranges::equal(byte_view(parsed.subject_raw.p, parsed.subject_raw.len),
                                                       byte_view(parsed.issuer_raw.p, parsed.issuer_raw.len));
}

bool certificate::has_signed(const certificate& other) const {
    const chain_verdict verdict = verify_chain(other.crt(), crt());
    if (verdict.valid()) {
        ZELT_DETAIL("Verified signature of '%s' by '%s'", other.short_name().c_str(), short_name().c_str());
    } else {
        ZELT_DETAIL("mbedtls_x509_crt_verify error %s (%x)\n\t%s(%s)", verdict.reason().c_str(), -verdict.result,
                    short_name().c_str(), fp.short_hex().c_str());
    }
    return verdict.valid();
}

bool certificate::may_sign_documents() const {
    return mbedtls_x509_crt_check_key_usage(crt(), MBEDTLS_X509_KU_DIGITAL_SIGNATURE) == 0;
}

bool certificate::verify(byte_view data, byte_view signature) const {
    mbedtls_pk_context& key = crt()->pk;  // A certificate without data has no key: that is an error, not a refusal.
    const crypto::digest digest = crypto::sha256({data});
    return !signature.empty() && mbedtls_pk_verify(&key, MBEDTLS_MD_SHA256, digest.data(), digest.size(),
                                                   signature.data(), signature.size()) == 0;
}

std::string certificate::as_string() const {
    return crypto::armour({"-----BEGIN CERTIFICATE-----\n", "-----END CERTIFICATE-----"}, as_bin());
}

}  // namespace zelt
