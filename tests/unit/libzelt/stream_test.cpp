/*
 * Tests the stages through which a component is read: decryption, decompression, hashing and
 * loading into memory. Each stage holds a pointer to its source and pulls bytes from it on demand,
 * so a source is declared before its stage and outlives it. MemoryStream stands at the far end and
 * can limit how much it delivers at once. Most cases compare the output with the fixture "plain",
 * or damage a good file in one place and expect a certain error.
 */
#include <numeric>

#include "libzelt/stream/decompressor.h"
#include "libzelt/stream/decryptor.h"
#include "libzelt/stream/hasher.h"
#include "libzelt/stream/loader.h"
#include "libzelt/stream/lzma_decompress.h"
#include "tests/support/memory_stream.h"
#include "tests/unit/libzelt/support.h"

namespace zelt::stream {
namespace {

using test::fixture;
using test::MemoryStream;

constexpr std::size_t lzma_dictionary_offset = 1;
constexpr std::size_t lzma_size_offset = 5;

// Counts 0, 1, 2 and so on; it has to be the key under which the .encf fixtures were encrypted.
bytes key() {
    bytes counting(key_size);
    std::iota(counting.begin(), counting.end(), 0);
    return counting;
}

// Appends, so that what came before an error can be seen.
void read_all(streamer& stage, bytes& output) {
    // Thirteen is no divisor or multiple of the 16-byte cipher block, so the reads keep crossing
    // block boundaries.
    std::array<std::uint8_t, 13> piece{};
    while (const unsigned count = stage.read(piece)) {
        output.insert(output.end(), piece.begin(), piece.begin() + count);
    }
    EXPECT_TRUE(stage.eof());
}

bytes decompressed(const bytes& stored) {
    MemoryStream source(stored);
    decompressor stage(&source, streamer::unknown_size, comp_alg::lzma);
    bytes output;
    read_all(stage, output);
    return output;
}

// The type of the value sets how many bytes are overwritten, which is why callers spell it out:
// std::uint8_t changes one byte, std::uint64_t eight. The data is a copy, so the caller's fixture
// stays whole.
template <typename T>
bytes patched(bytes data, std::size_t offset, T value) {
    cc::storeLe(byte_span(data).subspan(offset), value);
    return data;
}

TEST(Streams, CarryAComponentThroughEveryStageWhateverTheSourceDeliversAtOnce) {
    const bytes stored = fixture("plain.lzma.encf");
    const bytes plain = fixture("plain");
    // One byte at a time, an odd portion, and everything in one go have to give the same result.
    for (const std::size_t piece : {1, 999, 1 << 20}) {
        MemoryStream source(stored, piece);
        decryptor decrypting(&source, key(), enc_alg::aes_cbc);
        decompressor decompressing(&decrypting, streamer::unknown_size, comp_alg::lzma);
        loader top(&decompressing);
        // Address 0 asks the loader to allocate the memory itself, and the next line checks that
        // this memory is aligned to 64 bytes.
        EXPECT_TRUE(std::ranges::equal(top.load(0, length_of(plain)), plain)) << piece;
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(top.words().data()) % 64, 0U);
    }
}

TEST(Decryptor, HandlesEveryPlaceOfThePadding) {
    const bytes plain = fixture("plain");
    // The sizes lie around the 16-byte cipher block: nothing at all, one byte short of a boundary,
    // exactly on it, and in between.
    for (const int size : {0, 15, 16, 31, 32, 100}) {
        const bytes stored = fixture(std::to_string(size) + ".encf");
        MemoryStream source(stored);
        decryptor stage(&source, key(), enc_alg::aes_cbc);
        bytes output;
        read_all(stage, output);
        EXPECT_EQ(output, bytes(plain.begin(), plain.begin() + size));
    }
}

TEST(Decryptor, DeliversNoWrongByteFromAnyDamagedOrShortenedFile) {
    const bytes genuine = fixture("100.encf");
    const bytes plain = fixture("plain");
    for (std::size_t place = 0; place < genuine.size(); ++place) {
        const bytes flipped = patched(genuine, place, static_cast<std::uint8_t>(genuine[place] ^ 1));
        // The views own nothing, so the changed copy needs a name that lives through the loop. At
        // place 0 the shortened file is empty, and that is an error too.
        for (const byte_view stored : {byte_view(flipped), byte_view(genuine).first(place)}) {
            MemoryStream source(stored);
            decryptor stage(&source, key(), enc_alg::aes_cbc);
            bytes output;
            EXPECT_THROW(read_all(stage, output), error) << place;
            // The error may come after some output. Whatever was delivered until then has to be a
            // true beginning of the plaintext.
            EXPECT_TRUE(std::equal(output.begin(), output.end(), plain.begin())) << place;
        }
    }
}

TEST(Decompressor, RefusesBadStreams) {
    const bytes genuine = fixture("plain.lzma");
    const std::uint64_t size = fixture("plain").size();
    const bytes huge_dictionary = patched(genuine, lzma_dictionary_offset, ~std::uint32_t{0});
    // Properties of 225 are the first invalid value, since the format combines 9 * 5 * 5 = 225
    // settings counted from 0. A size with all bits set means an unknown length in this format and
    // is refused here. With the size raised by one, the stream ends a byte too early.
    const std::vector<std::pair<bytes, std::string>> cases{
        {bytes(4), "failed to read LZMA header"},
        {bytes(12), "failed to read size field"},
        {patched(genuine, lzma_size_offset, ~std::uint64_t{0}), "LZMA stream size is missing"},
        {patched(genuine, 0, std::uint8_t{225}), "failed to alloc LzmaDec"},
        {patched(genuine, lzma_header::size, std::uint8_t{1}), "corrupt data?"},
        {bytes(genuine.begin(), genuine.end() - 100), "some output still missing"},
        {patched(genuine, lzma_size_offset, size + 1), "some output still missing"},
        {patched(huge_dictionary, lzma_size_offset, std::uint64_t{1} << 40), "too large"},
    };
    for (const auto& entry : cases) {
        EXPECT_RAISES(decompressed(entry.first), entry.second);
    }
    // A dictionary claim of almost 4 GiB is accepted as long as the size is small; together with a
    // size of 2^40 it was too large above.
    EXPECT_EQ(decompressed(huge_dictionary), fixture("plain"));
}

TEST(Decompressor, SaysWhenItsSourceEndsBeforeTheSizeThatItWasGiven) {
    const test::ZeltLog log;
    const bytes genuine = fixture("plain.lzma");
    const bytes shortened(genuine.begin(), genuine.end() - 100);
    MemoryStream source(shortened);
    // The stage is promised the full length, but the source ends 100 bytes before it.
    decompressor stage(&source, length_of(genuine), comp_alg::lzma);
    bytes output;
    EXPECT_RAISES(read_all(stage, output), "some output still missing");
    EXPECT_THAT(*log.text, testing::HasSubstr("Read returned 0, set m_eof"));
}

TEST(Lzma, DecodesInOneCallWithOrWithoutTheEndMarker) {
    const bytes marked = fixture("plain.lzma");
    const bytes plain = fixture("plain");
    // "A", as an encoder that knows the size writes it.
    const bytes unmarked{0x5D, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0x20, 0x7F, 0xFC, 0, 0};
    // Ten bytes to spare let the enlarged size below pass the check for room, so that the decoding
    // itself has to notice that the data ends early.
    bytes output(plain.size() + 10);
    // room goes in as the capacity and comes back as the size. After corrupt data it is replaced
    // by 0, so that no case depends on what was left in it.
    const auto decode = [&](byte_view input, std::uint32_t room) {
        const int result = lzma_decompress(input.data(), length_of(input), output.data(), &room);
        return std::pair(result, result == lzma_corrupt ? 0 : room);
    };
    EXPECT_THAT(decode(marked, length_of(output)), testing::Pair(lzma_done, plain.size()));
    EXPECT_TRUE(std::equal(plain.begin(), plain.end(), output.begin()));
    EXPECT_THAT(decode(unmarked, 5), testing::Pair(lzma_done, 1));
    EXPECT_EQ(decompressed(unmarked), bytes{'A'});
    // One byte too few is told apart from corrupt data, and room then says how much would have
    // been needed.
    EXPECT_THAT(decode(marked, length_of(plain) - 1), testing::Pair(lzma_output_too_small, plain.size()));
    EXPECT_EQ(decode(byte_view(marked).first(500), length_of(output)).first, lzma_corrupt);
    EXPECT_EQ(decode(patched(marked, lzma_size_offset, length_of(output)), length_of(output)).first, lzma_corrupt);
    EXPECT_EQ(decode(byte_view(marked).first(12), 0).first, lzma_no_input);
}

TEST(Hasher, ComparesWithQualifiedAndBareReferences) {
    const std::string abc = "ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0=";
    MemoryStream source(cc::asBytes("abc"), 1);
    hasher stage(&source);
    // The hash is built from the bytes that pass through, so the source has to be drained before
    // anything is compared.
    stage.drain();
    EXPECT_TRUE(stage.verify(abc));
    EXPECT_TRUE(stage.verify("SHA256-" + abc));
    // A reference with the prefix MD5- simply does not match, whereas SHA512- raises an error.
    EXPECT_FALSE(stage.verify("MD5-" + abc));
    EXPECT_FALSE(stage.verify(""));
    EXPECT_RAISES(stage.verify("SHA512-" + abc), "Unsupported qualified hash");
}

TEST(Loader, WritesOnlyWhereTheFirmwareMayLie) {
    const bytes data(16, 0xAB);
    const auto load = [&](std::int64_t address, std::int64_t size) {
        // Loading uses up the source, so every call gets a new one of 16 bytes.
        MemoryStream source(data);
        loader(&source).load(address, size);
    };
    // Sixteen bytes at each address touch an edge of an allowed range from inside: 0x27FF0 + 16
    // ends exactly at 0x28000. The refused addresses below lie one byte further out, such as
    // 0x27FF1, which would end at 0x28001.
    for (const std::int64_t address : {0x27FF0, 0x30000, 0x03CFFFF0, 0x08000000, 0x0FFFFFF0}) {
        EXPECT_NO_THROW(load(address, 16)) << address;
    }
    for (const std::int64_t address : {-16, 0x27FF1, 0x2FFFF, 0x03CFFFF1, 0x07FFFFFF, 0x0FFFFFF1, 0x7FFFFFFF}) {
        EXPECT_RAISES(load(address, 16), "Cannot load") << address;
    }
    EXPECT_RAISES(load(0x100000, -1), "Cannot load");
    // Start and end, 0x100000 and 0x08100000, both lie in allowed ranges, but the block would
    // cover the gap between them.
    EXPECT_RAISES(load(0x100000, 0x08000000), "Cannot load");
    EXPECT_RAISES(load(0, 0x7FFFFFFF), "Cannot allocate");
    // The place is fine, and the failure comes only when the source runs out one byte early.
    EXPECT_RAISES(load(0x100000, 17), "ends after 16 of 17 bytes");
}

}  // namespace
}  // namespace zelt::stream
