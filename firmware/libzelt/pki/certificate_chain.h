// Lists of certificates in the TLS library's form, and its verification of one list against another.
#pragma once

#include "libzelt/pki/certificate.h"

namespace zelt {

/// Holds copies, so it may outlive the certificates appended to it.
class certificate_chain {
public:
    void append(const certificate& next);

    /// Null while the list is empty.
    [[nodiscard]] mbedtls_x509_crt* get() { return m_list->raw.p != nullptr ? m_list.get() : nullptr; }

private:
    x509_context m_list;
};

struct chain_verdict {
    int result = 0;
    std::uint32_t flags = 0;

    [[nodiscard]] bool valid() const { return result == 0; }
    /// The TLS library's text for the first flag.
    [[nodiscard]] std::string reason() const;
};

/// Verifies the first certificate of `chain`, through the issuers behind it, against `anchors`. Dates are not checked.
/// Each issuer's subject must be encoded as the issuer field below it, byte for byte; where it has a key usage, it
/// must hold keyCertSign.
[[nodiscard]] chain_verdict verify_chain(mbedtls_x509_crt* chain, mbedtls_x509_crt* anchors);

}  // namespace zelt
