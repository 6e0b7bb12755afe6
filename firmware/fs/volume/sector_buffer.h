/*
 * Supplies aligned memory for sector transfers, and small helpers for counting and checking it.
 */
#pragma once

#include <cstddef>
#include <memory>

#include "cc/bytes.h"
#include "fs/volume/sector_device.h"

namespace fs {

// Zeroed memory that is aligned as devices like it.
class SectorBuffer {
public:
    // The extra bytes leave room to move the start up by at most 31, so std::align cannot fail. If
    // the storage starts 20 bytes past a boundary, 12 are skipped.
    explicit SectorBuffer(std::size_t size) : mStorage(size + SectorDevice::kBufferAlignment) {
        void* start = mStorage.data();
        std::size_t room = mStorage.size();
        mBytes = cc::writableBytesAt(std::align(SectorDevice::kBufferAlignment, size, start, room), size);
    }

    // mBytes points into mStorage, so a copy would refer to the other object's memory.
    SectorBuffer(const SectorBuffer&) = delete;
    SectorBuffer& operator=(const SectorBuffer&) = delete;

    [[nodiscard]] cc::ByteSpan bytes() { return mBytes; }

private:
    cc::Bytes mStorage;
    cc::ByteSpan mBytes;
};

// Adding no divisor first avoids overflow: 1025 by 512 gives 2 + 1 = 3, and 1024 gives 2. The
// divisor must not be 0.
template <typename T>
[[nodiscard]] constexpr T divideRoundingUp(T dividend, T divisor) {
    return dividend / divisor + (dividend % divisor != 0 ? 1 : 0);
}

[[nodiscard]] inline bool isFilledWith(cc::ByteView bytes, std::uint8_t value) {
    return std::all_of(bytes.begin(), bytes.end(), [value](std::uint8_t byte) { return byte == value; });
}

}  // namespace fs
