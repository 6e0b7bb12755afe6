/*
 * Decompresses the input in one call into a 4096-byte buffer, then again through the streaming
 * stage. Both share one guard, so a zelt::error from the first skips the second, while its return
 * value does not.
 */
#include "libzelt/stream/decompressor.h"
#include "libzelt/stream/lzma_decompress.h"
#include "tests/fuzz/libzelt/support.h"
#include "tests/support/memory_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    test::tolerateRefusal([&] {
        cc::Bytes output(4096);
        std::uint32_t room = zelt::length_of(output);
        static_cast<void>(zelt::lzma_decompress(data, static_cast<std::uint32_t>(size), output.data(), &room));

        test::MemoryStream source({data, size}, size % 64 + 1);
        zelt::stream::decompressor stage(&source, source.size(), zelt::comp_alg::lzma);
        test::readSome(stage);
    });
    return 0;
}
