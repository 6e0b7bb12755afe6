// The keys that protect a key-store file, and the MAC that binds each block to its place in it.
#pragma once

#include <optional>
#include <string>

#include "libzelt/crypto/digest.h"

namespace zelt {

struct key_pair {
    enum class origin {
        zero,  ///< Known to everybody: accepted on reading, and proof of nothing.
        soft,  ///< The same on every board of a build.
        hard,  ///< Of this board and this file name.
    };

    origin kind = origin::zero;
    secret_key encryption;
    secret_key mac;

    [[nodiscard]] static key_pair soft();
    /// None without a master secret. A file's ".backup" copy has the keys of the file.
    [[nodiscard]] static std::optional<key_pair> hard(const std::string& path);
};

namespace crypto {

/// The MAC of a block, with its offset appended as 32 bits.
[[nodiscard]] digest hmac_off_32(byte_view key, std::int32_t offset, byte_view block);

/// Whether `stored` is the start of that MAC, or of the one with a 64-bit offset that other writers use.
[[nodiscard]] bool eq_hmac_off(byte_view key, std::int32_t offset, byte_view stored, byte_view block);

}  // namespace crypto
}  // namespace zelt
