// An X.509 certificate. It does not change once parsed, and its copies share the parsed form.
#pragma once

#include <mbedtls/x509_crt.h>

#include <memory>

#include "libzelt/crypto/mbedtls_call.h"
#include "libzelt/pki/dist_name.h"
#include "libzelt/pki/policy.h"

namespace zelt {

using x509_context = lib::owned<mbedtls_x509_crt, mbedtls_x509_crt_init, mbedtls_x509_crt_free>;

class certificate : public storable {
public:
    static constexpr st_item_type stored_type = st_item_type::certificate;

    /// What `pkeyif::sign` issues.
    enum class type { limited_ca = 0, unlimited_ca = 1, end_entity = 5 };

    /// The key of `subject` under which a certificate without data keeps its whole name.
    static constexpr const char* whole_name = "__all__";

    certificate() : storable(stored_type) {}
    explicit certificate(byte_view data) : certificate() { parse_data(data); }

    /// DER, or PEM that ends with a NUL (of which only the first certificate counts). Raises for anything else, for
    /// what `parse_certificate` refuses, and for a policy extension that is not critical or lacks its dnQualifier.
    void parse_data(byte_view data);

    [[nodiscard]] bool empty() const { return m_crt == nullptr; }
    [[nodiscard]] std::string subject_name() const;
    /// The name for logs: the common name, or the best there is.
    [[nodiscard]] std::string short_name() const;

    // These raise for an empty certificate.

    /// Never link it to another: the copies share it. `certificate_chain` makes lists.
    [[nodiscard]] mbedtls_x509_crt* crt() const;
    [[nodiscard]] std::string issuer_name() const;
    /// Self-issued (its issuer encoded as its subject) and a certificate authority. It says nothing about trust.
    [[nodiscard]] bool is_root() const;
    /// Whether this is an authority whose key verifies the signature on `other`, or is `other` and self-issued.
    [[nodiscard]] bool has_signed(const certificate& other) const;
    /// Whether the key may sign what is not a certificate: its key usage, where it has one, holds digitalSignature.
    [[nodiscard]] bool may_sign_documents() const;
    /// Whether `signature` is one by this certificate's key over the SHA-256 digest of `data`.
    [[nodiscard]] bool verify(byte_view data, byte_view signature) const;
    [[nodiscard]] std::string as_string() const override;
    [[nodiscard]] byte_view as_bin() const override { return {crt()->raw.p, crt()->raw.len}; }

    [[nodiscard]] bool has_ext() const { return pol != nullptr; }

    fingerprint fp;      ///< Of the DER form: the certificate's identity.
    fingerprint key_fp;  ///< Of the public key.
    dist_name subject;
    dist_name issuer;
    std::shared_ptr<const policy> pol;  ///< The trust policy that the policy extension grants, if any.

private:
    [[nodiscard]] std::shared_ptr<const policy> embedded_policy() const;

    std::shared_ptr<x509_context> m_crt;
};

}  // namespace zelt
