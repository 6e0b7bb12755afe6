// How a component is stored.
#pragma once

#include <cstdint>

namespace zelt {

enum class comp_alg : std::uint8_t { none = 0, lzma = 1 };
enum class enc_alg : std::uint8_t { none = 0, aes_cbc = 1 };

}  // namespace zelt
