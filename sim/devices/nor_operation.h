// A program or an erase of NOR flash cells, and what is left of one when the power fails in the middle of it.
#pragma once

#include <cstdint>
#include <map>
#include <random>
#include <span>
#include <vector>

namespace sim {

// The bits that an interrupted erase left between erased and programmed. Each read of one gives a bit of chance,
// until an erase of its block completes, or programming clears it.
class UnstableBits {
public:
    [[nodiscard]] bool empty() const { return masks.empty(); }
    void add(std::uint32_t address, std::uint8_t mask);

    // What a read of the cells at `address` gives.
    void blur(std::uint32_t address, std::span<std::uint8_t> bytes);

    // Encoded as the cells' address and mask, five bytes for each byte that has unstable bits.
    [[nodiscard]] std::vector<std::uint8_t> encode() const;
    // Skips what lies beyond `size` bytes of cells.
    static UnstableBits decode(std::span<const std::uint8_t> bytes, std::uint32_t size);

    std::map<std::uint32_t, std::uint8_t> masks;  // by address

private:
    std::mt19937_64 mChance{1};
};

struct NorOperation {
    std::uint32_t address = 0;
    std::uint32_t size = 0;
    std::vector<std::uint8_t> data;  // empty for an erase

    [[nodiscard]] bool isErase() const { return data.empty(); }

    // Programming clears the bits that are clear in the data; erasing sets all. Either makes the bits that it sets or
    // clears stable.
    void apply(std::span<std::uint8_t> cells) const;
    void apply(std::span<std::uint8_t> cells, UnstableBits& unstable) const;

    // The seed picks how far it got. A program got through a part of the bytes, or through few or many of the bits
    // all over them. An erase works on all of its block at once: it may have got no further than clearing cells, which
    // some chips do first, or it has set some bits all over the block, its first words included, left others as they
    // were, and left others unstable.
    void applyPartly(std::span<std::uint8_t> cells, std::uint64_t seed) const;
    void applyPartly(std::span<std::uint8_t> cells, std::uint64_t seed, UnstableBits& unstable) const;
};

}  // namespace sim
