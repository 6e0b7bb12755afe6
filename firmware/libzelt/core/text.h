// Formatting and matching of texts.
#pragma once

#include <string>
#include <string_view>

#include "cc/text.h"
#include "libzelt/core/bytes.h"

namespace zelt {

[[nodiscard, gnu::format(printf, 1, 2)]] std::string fmt(const char* format, ...);

/// Appends the formatted text.
[[gnu::format(printf, 2, 3)]] void iprintf(std::string& text, const char* format, ...);

/// Sixteen bytes a line: offset, hex pairs, printable characters.
[[nodiscard]] std::string hexd(byte_view data);

/// Logs `hexd(data)` as a detail.
void hexdump(byte_view data);

/// What follows the last '/' or '\'.
[[nodiscard]] std::string_view base_name(std::string_view path);

[[nodiscard]] inline bool ends_with(std::string_view text, std::string_view suffix) {
    return text.ends_with(suffix);
}

/// The text without the suffix, if it ends so.
[[nodiscard]] std::string_view without_suffix(std::string_view text, std::string_view suffix);

/// '?' matches one character and '*' any run, also an empty one. Patterns come from outside, so the time is bounded by
/// the product of the two lengths.
[[nodiscard]] bool wildcard_match(std::string_view pattern, std::string_view text);

/// Changes 'a' to 'z' only, whatever the locale.
[[nodiscard]] std::string to_uppercase(std::string_view text);

}  // namespace zelt
