// Decompression of a small LZMA-alone stream in one call.
#pragma once

#include <cstdint>

namespace zelt {

inline constexpr int lzma_done = 0;
inline constexpr int lzma_output_too_small = -1;  ///< Nothing is decoded; the output length is the size needed.
inline constexpr int lzma_corrupt = -2;
inline constexpr int lzma_no_input = -3;

/// `*output_length` is the room in `output` before the call and the number of bytes produced after it. The stream's
/// header must carry the unpacked size; the end marker may be present or absent.
[[nodiscard]] int lzma_decompress(const std::uint8_t* input, std::uint32_t input_length, std::uint8_t* output,
                                  std::uint32_t* output_length);

}  // namespace zelt
