#include "cc/text_stream.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <streambuf>

namespace cc {

TextStream& TextStream::operator<<(const char* text) {
    if (text == nullptr) {
        setstate(std::ios_base::badbit);
        return *this;
    }
    return *this << std::string_view(text);
}

TextStream& TextStream::operator<<(double value) {
    constexpr int kPrecision = 6;
    char digits[sizeof("-1.23457e-308")];
    const int length = std::snprintf(digits, sizeof digits, "%.*g", kPrecision, value);
    return write(digits, static_cast<std::size_t>(std::max(length, 0)));
}

TextStream& TextStream::operator<<(const void* pointer) {
    const auto address = reinterpret_cast<std::uintptr_t>(pointer);
    if (address == 0) {
        return *this << '0';
    }
    char digits[sizeof("0x") + 2 * sizeof address] = {'0', 'x'};
    const auto end = std::to_chars(digits + 2, std::end(digits), address, 16).ptr;
    return write(digits, static_cast<std::size_t>(end - digits));
}

TextStream& TextStream::operator<<(std::streambuf* buffer) {
    constexpr std::streamsize kChunk = 256;
    if (buffer == nullptr) {
        setstate(std::ios_base::badbit);
        return *this;
    }
    bool any = false;
    char chunk[kChunk];
    for (std::streamsize taken; good() && (taken = buffer->sgetn(chunk, kChunk)) > 0; any = true) {
        write(chunk, static_cast<std::size_t>(taken));
    }
    if (!any) {
        setstate(std::ios_base::failbit);
    }
    return *this;
}

TextStream& TextStream::write(const char* characters, std::size_t count) {
    if (!good()) {
        return *this;
    }
    const std::size_t room = mLimit > mText.size() ? mLimit - mText.size() : 0;
    mText.append(characters, std::min(count, room));
    if (count > room) {
        setstate(std::ios_base::badbit);
    }
    return *this;
}

}  // namespace cc
