// Every CRC of the system, from one table-driven template. A variant is named by the usual catalogue parameters.
#pragma once

#include <array>
#include <concepts>
#include <cstdint>
#include <limits>

#include "cc/bytes.h"

namespace cc {

// Computes a CRC one byte at a time: each byte is combined with the end of the state that leaves
// next, picks one of 256 precomputed entries, and that entry is folded into the shifted state.
// `of` handles a whole buffer; for data in pieces, keep one object, call `update` for each piece
// in order and then read `value`, which leaves the state as it is. With `ReflectIn` the state is
// held mirrored throughout, so bytes need no mirroring of their own.
template <std::unsigned_integral T, T Polynomial, T Initial, bool ReflectIn, bool ReflectOut, T FinalXor>
class Crc {
public:
    static constexpr T of(ByteView bytes) { return Crc().update(bytes).value(); }

    constexpr Crc& update(ByteView bytes) {
        T state = mState;
        for (const std::uint8_t byte : bytes) {
            state = ReflectIn ? static_cast<T>(kTable[(state ^ byte) & 0xFF] ^ (state >> 8))
                              : static_cast<T>(kTable[(state >> (kWidth - 8)) ^ byte] ^ (state << 8));
        }
        mState = state;
        return *this;
    }

    // The state already has the bit order of the input, so it is turned only when the output order
    // differs.
    [[nodiscard]] constexpr T value() const { return (ReflectIn == ReflectOut ? mState : reflect(mState)) ^ FinalXor; }

private:
    static constexpr int kWidth = std::numeric_limits<T>::digits;

    static constexpr T reflect(T bits) {
        T mirrored = 0;
        for (int i = 0; i < kWidth; ++i) {
            mirrored = static_cast<T>(mirrored << 1 | ((bits >> i) & 1));
        }
        return mirrored;
    }

    static constexpr std::array<T, 256> makeTable() {
        std::array<T, 256> table{};
        for (unsigned i = 0; i < table.size(); ++i) {
            // For the 16-bit polynomial 0x1021, entry 1 starts as 0x0100; seven shifts make it
            // 0x8000, and the eighth pushes the top bit out and leaves 0x1021. The mirrored table
            // holds 0x1189 there.
            T entry = ReflectIn ? reflect(static_cast<T>(i)) : static_cast<T>(i << (kWidth - 8));
            for (int bit = 0; bit < 8; ++bit) {
                entry = static_cast<T>(entry << 1 ^ (entry >> (kWidth - 1) ? Polynomial : 0));
            }
            table[i] = ReflectIn ? reflect(entry) : entry;
        }
        return table;
    }

    static constexpr std::array<T, 256> kTable = makeTable();

    // `Initial` is given unmirrored and must be turned to match a mirrored state.
    T mState = ReflectIn ? reflect(Initial) : Initial;
};

using Crc32 = Crc<std::uint32_t, 0x04C11DB7, 0xFFFFFFFF, true, true, 0xFFFFFFFF>;
using Crc16CcittFalse = Crc<std::uint16_t, 0x1021, 0xFFFF, false, false, 0>;
using Crc16Kermit = Crc<std::uint16_t, 0x1021, 0, true, true, 0>;

}  // namespace cc

// The CRC-32 of IEEE 802.3, which every stored record carries.
inline std::uint32_t crc32(const void* data, std::uint32_t length) {
    return cc::Crc32::of(cc::bytesAt(data, length));
}
