// One secure element, with the key that authorises its use.
#pragma once

#include <memory>
#include <string>

#include "libzelt/element/atcadev.h"
#include "libzelt/pki/pkeyif.h"

namespace zelt {

class keystorage {
public:
    class hwpkey;

    /// Opens the chip; raises when it is absent or faulty. `address` is in the 8-bit form.
    keystorage(osa_i2cbus& bus, std::uint8_t address);
    ~keystorage();
    keystorage(const keystorage&) = delete;
    keystorage& operator=(const keystorage&) = delete;

    [[nodiscard]] atcadev& dev() { return m_dev; }
    void set_authkey(const secret_key& key) { m_authkey = key; }

    /// The private key in slot 0. Raises when the chip has none, or does not give its public half.
    [[nodiscard]] hwpkey& master_key();

    /// "Atmel ATECC608B at 0xc0: opened, configured, personalized", from the chip read again; "No crypto chip" when
    /// it no longer answers.
    [[nodiscard]] std::string describe();

    /// Makes the chip a source of the library's random generator for as long as this object lives.
    void register_entropy();

    /// The entropy source for the TLS library: the XOR of what the registered chips deliver, or no bytes if none does.
    static int entropy_hook(void* unused, unsigned char* output, std::size_t wanted, std::size_t* produced);

private:
    void authorize();

    atcadev m_dev;
    secret_key m_authkey;
    std::unique_ptr<hwpkey> m_master_key;
};

/// A P-256 private key that never leaves the chip.
class keystorage::hwpkey : public pkeyif {
public:
    hwpkey(keystorage& owner, std::uint16_t slot);
    ~hwpkey() override;

    [[nodiscard]] secret_bytes ecdh(const mbedtls_ecp_point& peer) override;
    /// Has the public point only.
    [[nodiscard]] mbedtls_ecp_keypair* keypair() override;
    [[nodiscard]] mbedtls_pk_context* pk() override { return m_context.get(); }

    /// The signature's R and S.
    [[nodiscard]] atcadev::number_pair sign_digest(byte_view digest);

private:
    [[nodiscard]] atcadev::number_pair read_public_key();

    keystorage& m_owner;
    std::uint16_t m_slot;
    pk_context m_context;
};

}  // namespace zelt
