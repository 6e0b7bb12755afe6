// Random bytes are never taken for a volume, so these fuzzers damage a sound image: their input is a list of changes.
#pragma once

#include <cstdlib>
#include <vector>

#include "cc/bytes.h"

namespace test {

// Each change is a choice of sector, two bytes of offset and the new value.
inline void damage(cc::ByteSpan image, const std::vector<std::uint32_t>& sectors, cc::ByteView changes) {
    constexpr std::size_t kSectorSize = 512;
    for (cc::ByteReader reader(changes); reader.remaining() >= 4;) {
        const std::uint32_t sector = sectors[reader.u8() % sectors.size()];
        const std::size_t offset = reader.le<std::uint16_t>() % kSectorSize;
        image[sector * kSectorSize + offset] = reader.u8();
    }
}

inline void insist(bool condition) {
    if (!condition) {
        std::abort();
    }
}

}  // namespace test
