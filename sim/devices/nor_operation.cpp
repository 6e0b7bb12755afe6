#include "sim/devices/nor_operation.h"

#include <algorithm>
#include <functional>
#include <random>

namespace sim {

void NorOperation::apply(std::span<std::uint8_t> cells) const {
    const auto target = cells.subspan(address, size);
    if (isErase()) {
        std::ranges::fill(target, std::uint8_t{0xFF});
    } else {
        std::ranges::transform(target, data, target.begin(), std::bit_and<std::uint8_t>());
    }
}

void NorOperation::applyPartly(std::span<std::uint8_t> cells, std::uint64_t seed) const {
    enum Progress { Front, Back, FewBits, SomeBits, HalfTheBits, MostBits, ClearingFirst, Count };
    std::mt19937_64 random(seed);
    const auto progress = static_cast<Progress>(random() % (isErase() ? Count : ClearingFirst));
    const std::uint32_t border = static_cast<std::uint32_t>(random() % size);

    // Each bit is set with a chance of 1 in 2^halvings.
    const auto bits = [&](int halvings) {
        const std::uint64_t draw = random();
        std::uint8_t mask = 0xFF;
        for (int i = 0; i < halvings; ++i) {
            mask &= static_cast<std::uint8_t>(draw >> (8 * i));
        }
        return mask;
    };
    const auto doneBits = [&](std::uint32_t i) -> std::uint8_t {
        switch (progress) {
            case FewBits: return bits(6);
            case SomeBits: return bits(3);
            case HalfTheBits: return bits(1);
            case MostBits: return static_cast<std::uint8_t>(~bits(4));
            default: return i == border ? bits(1) : (i < border) == (progress != Back) ? 0xFF : 0;
        }
    };

    for (std::uint32_t i = 0; i < size; ++i) {
        std::uint8_t& cell = cells[address + i];
        const int finished = !isErase() ? cell & data[i] : progress == ClearingFirst ? 0 : 0xFF;
        cell ^= static_cast<std::uint8_t>((cell ^ finished) & doneBits(i));
    }
}

}  // namespace sim
