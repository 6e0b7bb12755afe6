/*
 * Works on a byte span whose index 0 is flash address 0, and on a map from address to the mask of
 * its unstable bits. A whole operation changes its cells and then takes the bits it settled out of
 * the map. An interrupted one draws every choice from a generator seeded by the caller, so the
 * same seed on the same cells gives the same damage, and an erase may add unstable bits to the
 * map. A read passes through blur, which flips such bits by chance, while encode and decode carry
 * the map as flat bytes.
 */
#include "sim/devices/nor_operation.h"

#include <algorithm>
#include <array>
#include <functional>

namespace sim {
namespace {

constexpr std::size_t kEncodedSize = 5;

// Each bit is set with a chance of 1 in 2^halvings.
std::uint8_t chanceBits(std::mt19937_64& random, int halvings) {
    std::uint64_t draw = random();
    std::uint8_t mask = 0xFF;
    // A bit survives only if it is set in every byte ANDed in: three halvings leave 1 in 8, none
    // leaves 0xFF.
    for (int i = 0; i < halvings; ++i) {
        // A draw holds eight bytes. The ninth halving needs a new one, as ANDing the first byte
        // again would change nothing.
        if (i % 8 == 0 && i != 0) {
            draw = random();
        }
        mask &= static_cast<std::uint8_t>(draw >> (8 * (i % 8)));
    }
    return mask;
}

}  // namespace

void UnstableBits::add(std::uint32_t address, std::uint8_t mask) {
    if (mask != 0) {
        masks[address] |= mask;
    }
}

void UnstableBits::blur(std::uint32_t address, std::span<std::uint8_t> bytes) {
    const auto end = masks.lower_bound(address + static_cast<std::uint32_t>(bytes.size()));
    for (auto unstable = masks.lower_bound(address); unstable != end; ++unstable) {
        // Flips each unstable bit with even chance and leaves stable bits alone. The masks stay as
        // they are, so the next read draws anew.
        bytes[unstable->first - address] ^= static_cast<std::uint8_t>(mChance() & unstable->second);
    }
}

std::vector<std::uint8_t> UnstableBits::encode() const {
    std::vector<std::uint8_t> bytes;
    for (const auto& [address, mask] : masks) {
        // Lowest address byte first: address 0x00012345 with mask 0x03 becomes 45 23 01 00 03.
        for (unsigned shift = 0; shift < 32; shift += 8) {
            bytes.push_back(static_cast<std::uint8_t>(address >> shift));
        }
        bytes.push_back(mask);
    }
    return bytes;
}

UnstableBits UnstableBits::decode(std::span<const std::uint8_t> bytes, std::uint32_t size) {
    UnstableBits unstable;
    // A tail of fewer than five bytes is ignored.
    for (; bytes.size() >= kEncodedSize; bytes = bytes.subspan(kEncodedSize)) {
        const std::uint32_t address =
            bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
        if (address < size) {
            unstable.add(address, bytes[4]);
        }
    }
    return unstable;
}

void NorOperation::apply(std::span<std::uint8_t> cells) const {
    // The caller must keep address + size within the cells, as subspan does not check it.
    const auto target = cells.subspan(address, size);
    if (isErase()) {
        std::ranges::fill(target, std::uint8_t{0xFF});
    } else {
        std::ranges::transform(target, data, target.begin(), std::bit_and<std::uint8_t>());
    }
}

void NorOperation::apply(std::span<std::uint8_t> cells, UnstableBits& unstable) const {
    apply(cells);
    const auto end = unstable.masks.lower_bound(address + size);
    for (auto cell = unstable.masks.lower_bound(address); cell != end;) {
        // A data bit of 1 leaves its cell alone, so that cell stays unstable: mask 0x06 programmed
        // with 0x0A becomes 0x02.
        cell->second = isErase() ? 0 : static_cast<std::uint8_t>(cell->second & data[cell->first - address]);
        // Erasing an entry invalidates its iterator, so the step forward is taken here and not in
        // the loop's header.
        cell = cell->second == 0 ? unstable.masks.erase(cell) : std::next(cell);
    }
}

void NorOperation::applyPartly(std::span<std::uint8_t> cells, std::uint64_t seed) const {
    UnstableBits ignored;
    applyPartly(cells, seed, ignored);
}

void NorOperation::applyPartly(std::span<std::uint8_t> cells, std::uint64_t seed, UnstableBits& unstable) const {
    std::mt19937_64 random(seed);
    const auto bits = [&](int halvings) { return chanceBits(random, halvings); };
    const auto change = [&](std::uint32_t i, std::uint8_t finished, std::uint8_t done) {
        std::uint8_t& cell = cells[address + i];
        // Takes over the finished value only where done is set: cell 0xF0, finished 0x30 and done
        // 0x40 give 0xB0, with bit 6 cleared and bit 7 still to come.
        cell ^= static_cast<std::uint8_t>((cell ^ finished) & done);
    };

    if (!isErase()) {
        enum Progress { Front, Back, FewBits, SomeBits, HalfTheBits, MostBits, Count };
        const auto progress = static_cast<Progress>(random() % Count);
        // Also drawn for the stages that don't use it. The size must not be 0 here.
        const std::uint32_t border = static_cast<std::uint32_t>(random() % size);
        for (std::uint32_t i = 0; i < size; ++i) {
            const auto done = [&]() -> std::uint8_t {
                switch (progress) {
                    case FewBits: return bits(6);
                    case SomeBits: return bits(3);
                    case HalfTheBits: return bits(1);
                    case MostBits: return static_cast<std::uint8_t>(~bits(4));
                    // Front finishes the bytes below the border and Back those above it; the
                    // border byte itself gets about half of its bits.
                    default: return i == border ? bits(1) : (i < border) == (progress == Front) ? 0xFF : 0;
                }
            };
            change(i, cells[address + i] & data[i], done());
        }
        return;
    }

    // The share of the bits that are set, 1 in 2^halvings, or all but that share where it is negative; 0 stands for
    // an erase that got no further than clearing a part of the cells.
    constexpr std::array<int, 7> kStages = {0, 9, 6, 3, 1, -3, -6};
    const int halvings = kStages.at(random() % kStages.size());
    if (halvings == 0) {
        const std::uint32_t border = static_cast<std::uint32_t>(random() % size);
        for (std::uint32_t i = 0; i <= border; ++i) {
            change(i, 0, i == border ? bits(1) : 0xFF);
        }
        return;
    }
    // The bits on their way are unstable; while few are set, few are on their way.
    const int weakHalvings = halvings > 0 ? halvings + 1 : 4;
    const bool clearedFirst = random() % 2 == 0;
    for (std::uint32_t i = 0; i < size; ++i) {
        const std::uint8_t erased = halvings > 0 ? bits(halvings) : static_cast<std::uint8_t>(~bits(-halvings));
        if (clearedFirst) {
            cells[address + i] = 0;
        }
        change(i, 0xFF, erased);
        // Bits that this erase has just set are left out, as they count as finished.
        unstable.add(address + i, static_cast<std::uint8_t>(bits(weakHalvings) & ~erased));
    }
}

}  // namespace sim
