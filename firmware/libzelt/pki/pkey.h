// A private key in memory.
#pragma once

#include <memory>

#include "libzelt/pki/pkeyif.h"

namespace zelt {

class pkey : public pkeyif, public storable {
public:
    static constexpr st_item_type stored_type = st_item_type::private_key;

    /// Holds no key; one can be generated into `pk()`.
    pkey() : storable(stored_type) {}
    /// PEM or DER without a password. Data of up to 64 bytes is no key and leaves this one empty.
    explicit pkey(byte_view data);

    [[nodiscard]] secret_bytes ecdh(const mbedtls_ecp_point& peer) override;
    [[nodiscard]] mbedtls_ecp_keypair* keypair() override;
    [[nodiscard]] mbedtls_pk_context* pk() override { return m_context->get(); }

    [[nodiscard]] byte_view as_bin() const override;
    [[nodiscard]] std::string as_string() const override;

    [[nodiscard]] bytes pubkey() const;
    [[nodiscard]] fingerprint pubkey_fp() const { return fingerprint::of(pubkey()); }

private:
    std::shared_ptr<pk_context> m_context = std::make_shared<pk_context>();
    mutable secret_bytes m_der;
};

/// The DER form of the key's SubjectPublicKeyInfo.
[[nodiscard]] bytes public_key_der(mbedtls_pk_context& key);

}  // namespace zelt
