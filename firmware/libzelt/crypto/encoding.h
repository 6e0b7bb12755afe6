// Text forms of binary data.
#pragma once

#include <string>
#include <string_view>

#include "libzelt/core/bytes.h"

namespace zelt::crypto {

/// The standard alphabet, with padding.
[[nodiscard]] std::string base64(byte_view data);

/// The lines around an armoured text. `begin` holds its own line feed; `end` has none.
struct armour_lines {
    std::string_view begin;
    std::string_view end;
};

/// `lines.begin`, base64 in lines of 64 characters, each ended by a line feed, and `lines.end`.
[[nodiscard]] std::string armour(const armour_lines& lines, byte_view data);

/// Whether the data begins as an armoured text does.
[[nodiscard]] bool is_armoured(byte_view data);

/// What stands before the base64 digest in a hash text.
inline constexpr std::string_view hash_text_prefix = "SHA256-";

/// "SHA256-" and the base64 form of the data's digest.
[[nodiscard]] std::string hash_text(byte_view data);

/// Names a key in the log without giving it away: the start of its hash text.
[[nodiscard]] std::string key_label(byte_view key);

}  // namespace zelt::crypto
