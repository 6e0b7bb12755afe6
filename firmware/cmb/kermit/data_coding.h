// How the bytes of a file become the printable data field of a packet, and back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "cc/bytes.h"

namespace cmb::hostinfra {

struct KermitPrefixes {
    // In the place of the eighth-bit prefix: "if you ask for it".
    static constexpr std::uint8_t kAgreed = 'Y';

    std::uint8_t controlOut = '#';
    std::uint8_t controlIn = '#';
    std::uint8_t eighthBit = kAgreed;
    bool eighthBitOn = false;
    std::uint8_t repeat = '~';
    bool repeatOn = false;
};

// Encodes from the front of `input` as much as fits into `limit` bytes, and leaves the rest there.
cc::Bytes fillDataField(const KermitPrefixes& prefixes, cc::ByteView& input, std::size_t limit);

// False when the field ends after a prefix, or `output` refuses a byte.
[[nodiscard]] bool kermitDecodeData(const KermitPrefixes& prefixes, cc::ByteView field,
                                    const std::function<bool(std::uint8_t)>& output);

}  // namespace cmb::hostinfra
