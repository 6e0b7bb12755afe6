#include "datamodel/json_string.h"

#include <charconv>
#include <cstdint>
#include <optional>

namespace dataModel::Json {
namespace {

constexpr std::uint32_t kFirstHighSurrogate = 0xD800;
constexpr std::uint32_t kFirstLowSurrogate = 0xDC00;
constexpr unsigned kSurrogateBits = 10;
constexpr std::uint32_t kFirstSupplementary = 0x10000;

// The text must not be empty.
char takeByte(std::string_view& text) {
    const char byte = text.front();
    text.remove_prefix(1);
    return byte;
}

// Consumes nothing unless four hexadecimal digits follow: a short escape must not swallow the closing quote.
std::optional<std::uint32_t> takeCodeUnit(std::string_view& text) {
    constexpr std::size_t kDigits = 4;
    std::uint32_t unit = 0;
    if (text.size() < kDigits ||
        std::from_chars(text.data(), text.data() + kDigits, unit, 16).ptr != text.data() + kDigits) {
        return std::nullopt;
    }
    text.remove_prefix(kDigits);
    return unit;
}

// Each surrogate range spans 1024 values, so the bits above the low ten identify it: 0xD83D and
// 0xD800 both shift down to 0x36.
bool isSurrogate(std::uint32_t unit, std::uint32_t first) {
    return unit >> kSurrogateBits == first >> kSurrogateBits;
}

// A surrogate without its partner is a code point by itself.
std::optional<std::uint32_t> takeCodePoint(std::string_view& text) {
    constexpr std::string_view kEscape = "\\u";
    const auto high = takeCodeUnit(text);
    if (!high || !isSurrogate(*high, kFirstHighSurrogate) || !text.starts_with(kEscape)) {
        return high;
    }
    // Reads ahead on a copy, so an escape that is no low surrogate stays in the text and is
    // decoded on its own.
    std::string_view rest = text.substr(kEscape.size());
    const auto low = takeCodeUnit(rest);
    if (!low || !isSurrogate(*low, kFirstLowSurrogate)) {
        return high;
    }
    text = rest;
    // 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
    return kFirstSupplementary + ((*high - kFirstHighSurrogate) << kSurrogateBits) + (*low - kFirstLowSurrogate);
}

void appendUtf8(std::string& value, std::uint32_t codePoint) {
    constexpr std::uint32_t kLeadByte[] = {0x00, 0xC0, 0xE0, 0xF0};
    unsigned following = codePoint < 0x80 ? 0 : codePoint < 0x800 ? 1 : codePoint < kFirstSupplementary ? 2 : 3;
    value += static_cast<char>(kLeadByte[following] | codePoint >> (6 * following));
    // For 0xE9 one byte follows: the lead is 0xC0 | 0x03 = 0xC3, then comes 0x80 | 0x29 = 0xA9.
    while (following-- > 0) {
        value += static_cast<char>(0x80 | (codePoint >> (6 * following) & 0x3F));
    }
}

void appendEscape(std::string& value, std::string_view& text) {
    switch (const char escape = takeByte(text)) {
        case 'b': value += '\b'; break;
        case 'f': value += '\f'; break;
        case 'n': value += '\n'; break;
        case 'r': value += '\r'; break;
        case 't': value += '\t'; break;
        case 'u':
            if (const auto codePoint = takeCodePoint(text)) {
                appendUtf8(value, *codePoint);
            }
            break;
        // Serves the quote, the backslash and the slash, and keeps the letter of an unknown
        // escape.
        default: value += escape; break;
    }
}

}  // namespace

QuotedString takeQuotedString(std::string_view& text) {
    QuotedString string{"", false};
    takeByte(text);
    while (!text.empty() && !string.closed) {
        const char byte = takeByte(text);
        if (byte == '"') {
            string.closed = true;
        } else if (byte != '\\') {
            string.value += byte;
        } else if (!text.empty()) {
            appendEscape(string.value, text);
        }
    }
    return string;
}

}  // namespace dataModel::Json
