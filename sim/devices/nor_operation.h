// A program or an erase of NOR flash cells, and what is left of one when the power fails in the middle of it.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace sim {

struct NorOperation {
    std::uint32_t address = 0;
    std::uint32_t size = 0;
    std::vector<std::uint8_t> data;  // empty for an erase

    [[nodiscard]] bool isErase() const { return data.empty(); }

    // Programming clears the bits that are clear in the data; erasing sets all.
    void apply(std::span<std::uint8_t> cells) const;

    // The seed picks how far it got: through a part of the bytes, or through few or many of the bits all over them.
    // An erase may also have got no further than clearing cells, which a chip does before it sets them.
    void applyPartly(std::span<std::uint8_t> cells, std::uint64_t seed) const;
};

}  // namespace sim
