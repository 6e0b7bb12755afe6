// The device's two root keys, at fixed places in on-chip memory, where the started firmware finds them too.
#pragma once

#include "libzelt/crypto/secret.h"

namespace zelt {

inline constexpr unsigned key_area_address = 0x28000;

/// Whether `digest` is the SHA-256 of `key`.
[[nodiscard]] bool check_key_digest(byte_view key, byte_view digest);

/// A key with its digest behind it. Memory is not cleared at reset: only the digest tells a key from leftovers.
class key_field {
public:
    explicit key_field(byte_span memory) : m_memory(memory) {}

    [[nodiscard]] byte_span key() const { return m_memory.first(key_size); }
    [[nodiscard]] byte_span digest() const { return m_memory.subspan(key_size); }
    [[nodiscard]] bool present() const { return check_key_digest(key(), digest()); }

    void set(const secret_key& value) const;
    void erase() const { wipe(m_memory); }

private:
    byte_span m_memory;
};

[[nodiscard]] key_field master_secret();
[[nodiscard]] key_field premaster_key();

// As `present`, with the answer logged.
[[nodiscard]] bool has_master_key();
[[nodiscard]] bool has_premaster_key();

/// Derives a key for one purpose from the master secret, which must be present.
void derive_key(byte_view label, byte_span output);

}  // namespace zelt
