// The critical X.509 extension by which an issuer grants the subject a trust policy named by its dnQualifier.
#pragma once

#include <mbedtls/x509_crt.h>

#include <array>
#include <cstdint>

namespace zelt {

/// The content bytes of 2.999.1.1.1.1.1.5.1. They also open every credential bundle.
inline constexpr std::array<std::uint8_t, 9> policy_oid{0x88, 0x37, 0x01, 0x01, 0x01, 0x01, 0x01, 0x05, 0x01};

/// Raises when the extension is there but not marked critical.
[[nodiscard]] bool has_policy_extension(const mbedtls_x509_crt& parsed);

}  // namespace zelt
