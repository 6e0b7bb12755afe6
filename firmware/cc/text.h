// Formatting into strings. The target's printf knows neither %zu nor %hhu: use the <cinttypes> macros or a cast.
#pragma once

#include <charconv>
#include <cstdarg>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "cc/bytes.h"
#include "cc/text_stream.h"

namespace cc {

[[gnu::format(printf, 1, 2)]] std::string format(const char* pattern, ...);
[[gnu::format(printf, 1, 0)]] std::string vformat(const char* pattern, std::va_list arguments);

// The parts one after the other, each as `<<` prints it.
template <typename... Parts>
std::string concat(const Parts&... parts) {
    std::string text;
    TextStream stream(text);
    (stream << ... << parts);
    return text;
}

// An unsigned number read as a standard input stream reads one: blanks first, an optional sign, where a minus negates
// the number in its type, "0x" before hexadecimal digits, then the digits up to the first other character. None for a
// text without digits, or for a number too large for the type.
template <typename Unsigned>
std::optional<Unsigned> readUnsigned(std::string_view text, int base = 10) {
    const auto start = text.find_first_not_of(" \t\n\v\f\r");
    text.remove_prefix(start == std::string_view::npos ? text.size() : start);
    const bool negative = text.starts_with('-');
    if (negative || text.starts_with('+')) {
        text.remove_prefix(1);
    }
    const bool prefixed = base == 16 && (text.starts_with("0x") || text.starts_with("0X"));
    if (prefixed) {
        text.remove_prefix(2);
    }
    Unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (error == std::errc::result_out_of_range || (error != std::errc() && !prefixed)) {
        return std::nullopt;
    }
    return negative ? static_cast<Unsigned>(-value) : value;
}

// The letters A to Z made small; every other byte stays.
std::string toLower(std::string_view text);

enum class LetterCase { Lower, Upper };

// Two digits for each byte.
std::string toHex(ByteView bytes, LetterCase letters = LetterCase::Lower);

// The most characters that a text of a peer's takes in a log line, escapes and the mark of a cut included.
constexpr std::size_t kPeerTextLength = 64;

// A text that a peer chose, fit to stand in a line of the board's own: printable ASCII stays, a backslash becomes
// "\\" and every other byte "\xNN", so that no peer can end a line, write one that looks like the board's, or steer a
// terminal. A text that would take more than `length` characters is cut before the escape that would cross it, and
// "..." ends it within the length.
std::string peerText(std::string_view text, std::size_t length = kPeerTextLength);
std::string peerText(ByteView bytes, std::size_t length = kPeerTextLength);

}  // namespace cc
