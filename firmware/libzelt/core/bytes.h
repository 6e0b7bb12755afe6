// The byte containers, under the security library's spelling.
#pragma once

#include <array>
#include <iterator>

#include "cc/bytes.h"

namespace zelt {

using bytes = cc::Bytes;
using byte_view = cc::ByteView;
using byte_span = cc::ByteSpan;

/// The size of a container as the `unsigned` that streams count in and that "%u" prints.
template <typename Container>
constexpr unsigned length_of(const Container& container) {
    return static_cast<unsigned>(std::size(container));
}

/// A number as a part of a message to hash.
template <std::integral T>
constexpr std::array<std::uint8_t, sizeof(T)> little_endian(T value) {
    std::array<std::uint8_t, sizeof(T)> encoded{};
    cc::storeLe(encoded, value);
    return encoded;
}

}  // namespace zelt
