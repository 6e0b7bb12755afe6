// Containers for key material, which wipe it when they let go of it.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <vector>

#include "libzelt/core/bytes.h"

namespace zelt {

/// Zeroes the bytes in a way that the compiler does not remove.
void wipe(byte_span data);

/// Takes the same time wherever the two differ.
[[nodiscard]] bool equal_in_constant_time(byte_view left, byte_view right);

inline constexpr std::size_t key_size = 32;

template <std::size_t Size>
struct secret_array : std::array<std::uint8_t, Size> {
    secret_array() : std::array<std::uint8_t, Size>{} {}
    secret_array(const secret_array&) = default;
    secret_array& operator=(const secret_array&) = default;
    ~secret_array() { wipe(*this); }
};

/// Starts as 32 zero bytes.
using secret_key = secret_array<key_size>;

template <typename T>
struct wiping_allocator {
    using value_type = T;

    wiping_allocator() = default;
    template <typename U>
    explicit wiping_allocator(const wiping_allocator<U>&) {}

    T* allocate(std::size_t count) { return std::allocator<T>().allocate(count); }
    void deallocate(T* block, std::size_t count) {
        wipe({reinterpret_cast<std::uint8_t*>(block), count * sizeof(T)});
        std::allocator<T>().deallocate(block, count);
    }
    bool operator==(const wiping_allocator&) const = default;
};

using secret_bytes = std::vector<std::uint8_t, wiping_allocator<std::uint8_t>>;

}  // namespace zelt
