#include "cc/text.h"

#include <cstdio>

namespace cc {

std::string format(const char* pattern, ...) {
    std::va_list arguments;
    va_start(arguments, pattern);
    std::string text = vformat(pattern, arguments);
    va_end(arguments);
    return text;
}

std::string vformat(const char* pattern, std::va_list arguments) {
    std::va_list measured;
    va_copy(measured, arguments);
    const int length = std::vsnprintf(nullptr, 0, pattern, measured);
    va_end(measured);

    std::string text(std::max(length, 0), '\0');
    std::vsnprintf(text.data(), text.size() + 1, pattern, arguments);
    return text;
}

std::string toLower(std::string_view text) {
    std::string lower(text);
    for (char& character : lower) {
        if (character >= 'A' && character <= 'Z') {
            character = static_cast<char>(character - 'A' + 'a');
        }
    }
    return lower;
}

std::string toHex(ByteView bytes, LetterCase letters) {
    const char* digits = letters == LetterCase::Upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string text;
    text.reserve(2 * bytes.size());
    for (const std::uint8_t byte : bytes) {
        text += digits[byte >> 4];
        text += digits[byte & 0xF];
    }
    return text;
}

std::string peerText(std::string_view text, std::size_t length) {
    constexpr std::string_view kCut = "...";
    std::string escaped;
    // Where the text may be cut: after each whole escape that leaves room for the mark.
    std::size_t cut = 0;
    for (const char character : text) {
        const auto byte = static_cast<std::uint8_t>(character);
        if (character == '\\') {
            escaped += "\\\\";
        } else if (byte >= ' ' && byte < 0x7F) {
            escaped += character;
        } else {
            escaped += "\\x" + toHex(ByteView{&byte, 1});
        }
        if (escaped.size() + kCut.size() <= length) {
            cut = escaped.size();
        } else if (escaped.size() > length) {
            escaped.resize(cut);
            return escaped.append(kCut.substr(0, length - cut));
        }
    }
    return escaped;
}

std::string peerText(ByteView bytes, std::size_t length) {
    return peerText(asText(bytes), length);
}

}  // namespace cc
