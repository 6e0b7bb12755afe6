// Explicit byte order for everything that is stored or sent.
//
// A reader or writer never leaves its span. The first access that does not fit makes it fail for good (reads then
// give zeros), so a format is decoded field by field and `ok()` is asked once at the end.
#pragma once

#include <algorithm>
#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

namespace cc {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;
using ByteSpan = std::span<std::uint8_t>;

inline ByteView asBytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

inline std::string_view asText(ByteView bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// For interfaces that pass a buffer as pointer and length.
inline ByteView bytesAt(const void* data, std::size_t size) {
    return {static_cast<const std::uint8_t*>(data), size};
}

inline ByteSpan writableBytesAt(void* data, std::size_t size) {
    return {static_cast<std::uint8_t*>(data), size};
}

// The caller of load and store guarantees that the span holds at least sizeof(T) bytes.
template <std::integral T, std::endian Order>
constexpr T load(ByteView bytes) {
    std::make_unsigned_t<T> value = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        value = static_cast<decltype(value)>(value << 8 | bytes[Order == std::endian::big ? i : sizeof(T) - 1 - i]);
    }
    return static_cast<T>(value);
}

template <std::integral T, std::endian Order>
constexpr void store(ByteSpan bytes, T value) {
    const auto bits = static_cast<std::make_unsigned_t<T>>(value);
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        bytes[Order == std::endian::big ? sizeof(T) - 1 - i : i] = static_cast<std::uint8_t>(bits >> (8 * i));
    }
}

template <std::integral T>
constexpr T loadLe(ByteView bytes) {
    return load<T, std::endian::little>(bytes);
}

template <std::integral T>
constexpr T loadBe(ByteView bytes) {
    return load<T, std::endian::big>(bytes);
}

template <std::integral T>
constexpr void storeLe(ByteSpan bytes, T value) {
    store<T, std::endian::little>(bytes, value);
}

template <std::integral T>
constexpr void storeBe(ByteSpan bytes, T value) {
    store<T, std::endian::big>(bytes, value);
}

// What reader and writer share: a position in a span, and the failure that sticks.
template <typename Span>
class ByteCursor {
public:
    constexpr explicit ByteCursor(Span bytes) : mBytes(bytes) {}

    [[nodiscard]] constexpr bool ok() const { return mOk; }
    [[nodiscard]] constexpr std::size_t position() const { return mPosition; }
    [[nodiscard]] constexpr std::size_t remaining() const { return mBytes.size() - mPosition; }

    // Steps over the next `count` bytes and returns them; empty when they are not all there.
    constexpr Span take(std::size_t count) {
        mOk = mOk && count <= remaining();
        if (!mOk) {
            return {};
        }
        mPosition += count;
        return mBytes.subspan(mPosition - count, count);
    }

    constexpr void skip(std::size_t count) { take(count); }

    constexpr void seek(std::size_t offset) {
        mPosition = 0;
        skip(offset);
    }

protected:
    [[nodiscard]] constexpr Span passed() const { return mBytes.first(mPosition); }

private:
    Span mBytes;
    std::size_t mPosition = 0;
    bool mOk = true;
};

class ByteReader : public ByteCursor<ByteView> {
public:
    using ByteCursor::ByteCursor;

    template <std::integral T>
    constexpr T le() {
        const ByteView field = take(sizeof(T));
        return field.empty() ? T{} : loadLe<T>(field);
    }

    template <std::integral T>
    constexpr T be() {
        const ByteView field = take(sizeof(T));
        return field.empty() ? T{} : loadBe<T>(field);
    }

    constexpr std::uint8_t u8() { return le<std::uint8_t>(); }
    constexpr ByteView rest() { return take(remaining()); }

    constexpr void copyTo(ByteSpan destination) {
        const ByteView field = take(destination.size());
        std::fill(std::copy(field.begin(), field.end(), destination.begin()), destination.end(), std::uint8_t{0});
    }
};

class ByteWriter : public ByteCursor<ByteSpan> {
public:
    using ByteCursor::ByteCursor;

    template <std::integral T>
    constexpr ByteWriter& le(T value) {
        if (const ByteSpan field = take(sizeof(T)); !field.empty()) {
            storeLe(field, value);
        }
        return *this;
    }

    template <std::integral T>
    constexpr ByteWriter& be(T value) {
        if (const ByteSpan field = take(sizeof(T)); !field.empty()) {
            storeBe(field, value);
        }
        return *this;
    }

    constexpr ByteWriter& u8(std::uint8_t value) { return le(value); }

    constexpr ByteWriter& bytes(ByteView source) {
        const ByteSpan field = take(source.size());
        std::copy_n(source.begin(), field.size(), field.begin());
        return *this;
    }

    constexpr ByteWriter& fill(std::size_t count, std::uint8_t value) {
        const ByteSpan field = take(count);
        std::fill(field.begin(), field.end(), value);
        return *this;
    }

    [[nodiscard]] constexpr ByteSpan written() const { return passed(); }
};

}  // namespace cc
