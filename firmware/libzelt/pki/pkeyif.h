// A private key, held in memory or inside the secure element.
#pragma once

#include <mbedtls/ecp.h>
#include <mbedtls/pk.h>

#include "libzelt/crypto/secret.h"
#include "libzelt/pki/certificate.h"
#include "libzelt/pki/srequest.h"

namespace zelt {

using pk_context = lib::owned<mbedtls_pk_context, mbedtls_pk_init, mbedtls_pk_free>;
using big_number = lib::owned<mbedtls_mpi, mbedtls_mpi_init, mbedtls_mpi_free>;

class pkeyif {
public:
    virtual ~pkeyif() = default;

    /// The secret shared with the owner of `peer`, as long as the curve's field.
    [[nodiscard]] virtual secret_bytes ecdh(const mbedtls_ecp_point& peer) = 0;
    /// Null unless this is an EC key.
    [[nodiscard]] virtual mbedtls_ecp_keypair* keypair() = 0;
    /// The context through which the TLS library signs and verifies.
    [[nodiscard]] virtual mbedtls_pk_context* pk() = 0;

    /// Issues a certificate, valid from 2020 to 2023, in the name of `issuer`. With a `policy_name` it carries the
    /// policy extension and that name as its dnQualifier; a dnQualifier in the request must equal it.
    [[nodiscard]] certificate sign(srequest& request, certificate::type kind, const certificate& issuer,
                                   const std::string& policy_name);
};

}  // namespace zelt
