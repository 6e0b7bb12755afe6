// A certificate signing request.
#pragma once

#include <mbedtls/x509_csr.h>

#include "libzelt/crypto/mbedtls_call.h"
#include "libzelt/pki/storable.h"

namespace zelt {

class srequest : public storable {
public:
    /// Raises for anything but a request in DER form.
    explicit srequest(byte_view der);

    [[nodiscard]] std::string as_string() const override;
    [[nodiscard]] byte_view as_bin() const override { return {csr->raw.p, csr->raw.len}; }

    lib::owned<mbedtls_x509_csr, mbedtls_x509_csr_init, mbedtls_x509_csr_free> csr;
    std::string cn;  ///< Empty when the subject has no common name.
};

}  // namespace zelt
