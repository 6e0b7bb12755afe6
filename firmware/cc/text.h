// Formatting into strings. The target's printf knows neither %zu nor %hhu: use the <cinttypes> macros or a cast.
#pragma once

#include <cstdarg>
#include <string>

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

enum class LetterCase { Lower, Upper };

// Two digits for each byte.
std::string toHex(ByteView bytes, LetterCase letters = LetterCase::Lower);

}  // namespace cc
