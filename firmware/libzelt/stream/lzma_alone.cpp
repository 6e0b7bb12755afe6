#include "libzelt/stream/lzma_alone.h"

#include <cstdlib>

namespace zelt {

lzma_header lzma_header::decode(byte_view data) {
    cc::ByteReader reader(data);
    return {.lc_lp_pb = reader.le<std::uint8_t>(),
            .dictionary_size = reader.le<std::uint32_t>(),
            .unpacked_size = reader.le<std::uint64_t>()};
}

std::array<std::uint8_t, lzma_header::properties_size> lzma_header::properties() const {
    std::array<std::uint8_t, properties_size> encoded{};
    cc::ByteWriter writer(encoded);
    writer.le(lc_lp_pb);
    writer.le(dictionary_size);
    return encoded;
}

const ISzAlloc lzma_allocator = {
    [](ISzAllocPtr, std::size_t size) { return std::malloc(size); },
    [](ISzAllocPtr, void* block) { std::free(block); },
};

}  // namespace zelt
