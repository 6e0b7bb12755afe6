// The text functions that host and service names need.
#pragma once

#include <cstddef>

namespace fieldbus::tl::tcpip::port {

// 0 when the texts are equal but for the case of their letters, else -1. It is no ordering.
[[nodiscard]] int strcasecmp_tcpip(const char* a, const char* b);

// Splits the first `length` characters of `name` at the first dot. Both buffers must hold length + 1 characters.
void splitFQDN(const char* name, std::size_t length, char* host, char* domain);

}  // namespace fieldbus::tl::tcpip::port
