#include "libzelt/stream/lzma_decompress.h"

#include "libzelt/core/log.h"
#include "libzelt/stream/lzma_alone.h"

namespace zelt {

int lzma_decompress(const std::uint8_t* input, std::uint32_t input_length, std::uint8_t* output,
                    std::uint32_t* output_length) {
    if (input == nullptr || input_length < lzma_header::size) {
        ZELT_NOTICE("Invalid input, nothing to decompress, len = %u", static_cast<unsigned>(input_length));
        return lzma_no_input;
    }
    const lzma_header header = lzma_header::decode({input, input_length});
    if (*output_length < header.unpacked_size) {
        *output_length = static_cast<std::uint32_t>(header.unpacked_size);
        return lzma_output_too_small;
    }
    auto produced = static_cast<SizeT>(header.unpacked_size);
    SizeT consumed = input_length - lzma_header::size;
    ELzmaStatus status = LZMA_STATUS_NOT_SPECIFIED;
    SRes result = LzmaDecode(output, &produced, input + lzma_header::size, &consumed, input,
                             lzma_header::properties_size, LZMA_FINISH_END, &status, &lzma_allocator);
    if (result == SZ_OK && produced != header.unpacked_size) {
        result = SZ_ERROR_INPUT_EOF;
    }
    if (result != SZ_OK) {
        ZELT_NOTICE("LzmaDecode failed with code %d", result);
        return lzma_corrupt;
    }
    *output_length = static_cast<std::uint32_t>(produced);
    return lzma_done;
}

}  // namespace zelt
