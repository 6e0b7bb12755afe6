// The bounded byte buffer that archives and streams work on. Its owner fixes the capacity.
#pragma once

#include <cstddef>
#include <cstdint>

#include <boost/circular_buffer.hpp>

#include "cc/pmr/memory_resource.h"

namespace cmb {

using ByteRing = boost::circular_buffer<std::uint8_t, cc::pmr::polymorphic_allocator<std::uint8_t>>;

// An empty ring on the heap.
inline ByteRing makeByteRing(std::size_t capacity) {
    return ByteRing(capacity, ByteRing::allocator_type(&cc::pmr::heapResource()));
}

}  // namespace cmb
