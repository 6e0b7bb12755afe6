// The TLS library's allocator. Its thousands of small, short-lived blocks come from a pool in on-chip memory; what is
// large or does not fit comes from the general heap. Any task on core 0 may allocate and free.
#pragma once

#include <cstddef>

/// Call once, before the two hooks are installed.
void zelt_pool_init();

/// Zeroed memory, or null.
[[nodiscard]] void* zelt_mbedtls_calloc(std::size_t count, std::size_t size);

/// Also takes blocks of the general heap. Stops the system for an address in the pool that starts no block.
void zelt_mbedtls_free(void* block);
