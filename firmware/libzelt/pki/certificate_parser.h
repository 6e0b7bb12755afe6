// The one way into the TLS library's form of a certificate, with the rules of this system on top of the standard's.
#pragma once

#include <mbedtls/x509_crt.h>

#include "libzelt/core/bytes.h"

namespace zelt {

/// RSA keys beyond these bounds are refused: a verification's time grows with the modulus and with the length of the
/// exponent, and a bundle's checks must each take about as long as a P-256 check does.
inline constexpr std::size_t largest_rsa_modulus_bits = 4096;
inline constexpr std::size_t largest_rsa_exponent_bits = 32;

/// Appends the certificate in `der` to `list`. Raises for one that the TLS library does not read, for one with a
/// critical extension other than the policy extension that the TLS library does not understand, for one with name
/// constraints (critical or not), and for one whose RSA key is beyond the bounds above.
void parse_certificate(mbedtls_x509_crt& list, byte_view der);

/// The DER form of the first certificate of a PEM text that ends with a NUL, or `data` itself when it is no such text.
[[nodiscard]] bytes der_of_first_certificate(byte_view data);

}  // namespace zelt
