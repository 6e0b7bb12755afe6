// The 12-byte record that describes every block in the EEPROM (docs/eeprom.md).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "cc/bytes.h"

namespace cal {

// The first four characters of `name` as they are stored; a shorter name is padded with zero bytes.
constexpr std::uint32_t blockTag(std::string_view name) {
    std::array<std::uint8_t, sizeof(std::uint32_t)> bytes{};
    std::copy_n(name.begin(), std::min(name.size(), bytes.size()), bytes.begin());
    return cc::loadLe<std::uint32_t>(bytes);
}

// Marks the identity blocks, and every block of a reverse chain.
constexpr std::uint32_t kValueBlockTag = blockTag("tbdm");
constexpr std::uint8_t kErasedByte = 0xFF;

struct BlockHeader {
    static constexpr std::uint32_t kSize = 12;
    static constexpr std::uint32_t kCrcOffset = 4;
    static constexpr std::uint32_t kSizeOffset = 8;
    static constexpr std::uint32_t kErased = 0xFFFFFFFF;
    using Encoded = std::array<std::uint8_t, kSize>;

    std::uint32_t tag = kErased;
    // Erased while it has not been computed.
    std::uint32_t crc = kErased;
    // Of the data alone. As read from the device it can be anything.
    std::uint32_t size = kErased;

    static constexpr BlockHeader decode(cc::ByteView bytes) {
        cc::ByteReader reader(bytes);
        return {reader.le<std::uint32_t>(), reader.le<std::uint32_t>(), reader.le<std::uint32_t>()};
    }

    constexpr Encoded encode() const {
        Encoded bytes{};
        cc::ByteWriter(bytes).le(tag).le(crc).le(size);
        return bytes;
    }

    // Record and data together, wide enough for any stored size.
    constexpr std::uint64_t extent() const { return std::uint64_t{size} + kSize; }

    constexpr bool isEndMarker() const { return tag == kErased && crc == kErased; }
    constexpr bool isRemoved() const { return tag == 0; }

    // A CRC that was never computed passes.
    constexpr bool accepts(std::uint32_t dataCrc) const { return crc == kErased || crc == dataCrc; }
};

// Ends the forward blocks from above, and the reverse blocks from below.
constexpr BlockHeader::Encoded kEndMarker = BlockHeader().encode();

// How much of a transfer at `offset` lies below `limit`.
constexpr std::uint32_t lengthWithin(std::uint64_t limit, std::uint32_t offset, std::uint32_t length) {
    return offset < limit ? static_cast<std::uint32_t>(std::min<std::uint64_t>(length, limit - offset)) : 0;
}

}  // namespace cal
