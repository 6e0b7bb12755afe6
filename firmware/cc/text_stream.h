// Text made with `<<`, as a standard output stream in its default format makes it, but without the standard streams:
// their locales would take a tenth of the boot area. The text goes into a string, as far as a limit; the rest is
// dropped.
#pragma once

#include <charconv>
#include <cstddef>
#include <ios>
#include <limits>
#include <string>
#include <string_view>

namespace cc {

class TextStream {
public:
    explicit TextStream(std::string& text, std::size_t limit = std::string::npos) : mText(text), mLimit(limit) {}

    TextStream& operator<<(std::string_view text) { return write(text.data(), text.size()); }
    TextStream& operator<<(const std::string& text) { return write(text.data(), text.size()); }
    // A null text makes the stream bad, and nothing more is written.
    TextStream& operator<<(const char* text);
    TextStream& operator<<(const signed char* text) { return *this << reinterpret_cast<const char*>(text); }
    TextStream& operator<<(const unsigned char* text) { return *this << reinterpret_cast<const char*>(text); }

    // Characters, whichever their signedness, are written as characters; so is a byte.
    TextStream& operator<<(char character) { return write(&character, 1); }
    TextStream& operator<<(signed char character) { return *this << static_cast<char>(character); }
    TextStream& operator<<(unsigned char character) { return *this << static_cast<char>(character); }

    TextStream& operator<<(bool value) { return *this << (value ? '1' : '0'); }
    TextStream& operator<<(short value) { return decimal(value); }
    TextStream& operator<<(unsigned short value) { return decimal(value); }
    TextStream& operator<<(int value) { return decimal(value); }
    TextStream& operator<<(unsigned int value) { return decimal(value); }
    TextStream& operator<<(long value) { return decimal(value); }
    TextStream& operator<<(unsigned long value) { return decimal(value); }
    TextStream& operator<<(long long value) { return decimal(value); }
    TextStream& operator<<(unsigned long long value) { return decimal(value); }

    // Six significant digits, as "%g" gives them.
    TextStream& operator<<(double value);
    TextStream& operator<<(float value) { return *this << static_cast<double>(value); }

    // "0x" and hexadecimal digits; "0" for a null pointer.
    TextStream& operator<<(const void* pointer);

    // All that the buffer still holds. Fails the stream when that is nothing, and makes it bad for a null buffer.
    TextStream& operator<<(std::streambuf* buffer);

    TextStream& write(const char* characters, std::size_t count);

    // The states of a standard stream: while any is set, nothing is written.
    void setstate(std::ios_base::iostate state) { mState |= state; }
    void clear() { mState = std::ios_base::goodbit; }
    [[nodiscard]] bool good() const { return mState == std::ios_base::goodbit; }
    [[nodiscard]] bool bad() const { return (mState & std::ios_base::badbit) != 0; }
    [[nodiscard]] bool fail() const { return (mState & (std::ios_base::failbit | std::ios_base::badbit)) != 0; }

private:
    template <typename Integer>
    TextStream& decimal(Integer value) {
        char digits[std::numeric_limits<Integer>::digits10 + 2];
        const auto end = std::to_chars(std::begin(digits), std::end(digits), value).ptr;
        return write(digits, static_cast<std::size_t>(end - digits));
    }

    std::string& mText;
    std::size_t mLimit;
    std::ios_base::iostate mState = std::ios_base::goodbit;
};

}  // namespace cc
