// Text forms of binary data.
#pragma once

#include <string>
#include <string_view>

#include "libzelt/core/bytes.h"

namespace zelt::crypto {

/// The standard alphabet, with padding.
[[nodiscard]] std::string base64(byte_view data);

/// "-----BEGIN label-----", base64 in lines of 64 characters, and "-----END label-----" without a line end.
[[nodiscard]] std::string armour(const char* label, byte_view data);

/// Whether the data begins as an armoured text does.
[[nodiscard]] bool is_armoured(byte_view data);

/// What stands before the base64 digest in a hash text.
inline constexpr std::string_view hash_text_prefix = "SHA256-";

/// "SHA256-" and the base64 form of the data's digest.
[[nodiscard]] std::string hash_text(byte_view data);

/// Names a key in the log without giving it away: the start of its hash text.
[[nodiscard]] std::string key_label(byte_view key);

}  // namespace zelt::crypto
