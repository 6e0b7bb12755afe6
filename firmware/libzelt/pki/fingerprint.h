// The SHA-256 digest by which certificates, keys and policies are known.
#pragma once

#include <array>
#include <compare>
#include <string>

#include "libzelt/core/bytes.h"

namespace zelt {

class storable;

struct fingerprint {
    [[nodiscard]] static fingerprint of(byte_view data);
    [[nodiscard]] static fingerprint from_storable(const storable& item);

    /// Raises unless there are exactly 32 bytes.
    void set(byte_view data);

    [[nodiscard]] std::string short_hex() const;  ///< Of the first six bytes.
    [[nodiscard]] std::string hex() const;

    auto operator<=>(const fingerprint&) const = default;  // NOLINT(modernize-use-nullptr): a false finding

    std::array<std::uint8_t, 32> value{};
};

}  // namespace zelt
