// What the two users of the LZMA decoder share: the header of an LZMA-alone stream, and the decoder's allocator.
#pragma once

#include <LzmaDec.h>

#include <array>

#include "libzelt/core/bytes.h"

namespace zelt {

struct lzma_header {
    static constexpr std::size_t properties_size = LZMA_PROPS_SIZE;
    static constexpr std::size_t size = properties_size + sizeof(std::uint64_t);
    static constexpr std::uint64_t size_missing = ~std::uint64_t{0};

    std::uint8_t lc_lp_pb;
    std::uint32_t dictionary_size;
    std::uint64_t unpacked_size;

    /// `data` has at least `size` bytes.
    [[nodiscard]] static lzma_header decode(byte_view data);

    /// The properties as the decoder takes them.
    [[nodiscard]] std::array<std::uint8_t, properties_size> properties() const;
};

/// Serves the decoder from the general heap.
extern const ISzAlloc lzma_allocator;

}  // namespace zelt
