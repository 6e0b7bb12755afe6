// What this device shows in a TLS handshake: its certificate, the issuers behind it, and its private key.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "libzelt/pki/certificate_chain.h"
#include "libzelt/pki/pkey.h"
#include "libzelt/store/storage.h"

namespace zelt {

class tls_identity {
public:
    /// The name of a device that has none.
    static constexpr const char* null_name = "null";

    /// Takes the items of that name from the key store, which must outlive it; stays empty when there is no such
    /// certificate. Raises when an issuer or the key is missing, or the chain is broken.
    void load(storage& keystore, const std::string& name, const certificate& root);
    /// Makes a key and a certificate that nobody vouches for.
    void generate(const std::string& name);

    [[nodiscard]] bool empty() const { return m_certificates.empty(); }
    [[nodiscard]] const std::vector<certificate>& certificates() const { return m_certificates; }
    [[nodiscard]] mbedtls_x509_crt* chain() { return m_chain.get(); }
    [[nodiscard]] mbedtls_pk_context* key() { return m_key->pk(); }

private:
    void append(const certificate& next);
    void append_issuers(storage& keystore);

    std::vector<certificate> m_certificates;  ///< The own one first, and no root.
    certificate_chain m_chain;
    std::unique_ptr<pkey> m_generated_key;
    pkeyif* m_key = nullptr;
};

}  // namespace zelt
