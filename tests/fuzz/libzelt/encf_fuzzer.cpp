// Reads the input as it is, and again with its MACs made right, since no mutation gets past one.
#include "libzelt/crypto/digest.h"
#include "libzelt/stream/decryptor.h"
#include "tests/fuzz/libzelt/support.h"
#include "tests/support/memory_stream.h"

namespace {

constexpr std::size_t kHeaderSize = 32;
constexpr std::size_t kBlockSizeOffset = 12;
constexpr std::size_t kMacSize = 32;
// Both withRightMacs() and the decryptor use this key. With two different ones each recomputed MAC
// would be refused.
const cc::Bytes kKey(32);

cc::Bytes withRightMacs(cc::Bytes file) {
    cc::ByteWriter writer(file);
    const cc::ByteView header = writer.take(kHeaderSize);
    writer.bytes(zelt::crypto::hmac_sha256(kKey, {header}));
    // Blocks count from 1, and the number goes into the MAC after the data. With a block size of
    // 64, a 200-byte file has its header and MAC up to 64, a block and MAC up to 160, and then a
    // last block cut to 8 bytes so that its MAC still fits. A block size of 0 still advances by
    // one MAC.
    for (std::uint32_t number = 1; writer.ok() && writer.remaining() >= kMacSize; ++number) {
        const std::size_t blockSize = cc::loadLe<std::uint32_t>(header.subspan(kBlockSizeOffset));
        const cc::ByteView block = writer.take(std::min(blockSize, writer.remaining() - kMacSize));
        writer.bytes(zelt::crypto::hmac_sha256(kKey, {block, zelt::little_endian(number)}));
    }
    return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const cc::Bytes input(data, data + size);
    for (const cc::Bytes& file : {input, withRightMacs(input)}) {
        test::tolerateRefusal([&] {
            // The second argument runs from 1 to 64 and is never 0: an input of 130 bytes gives 3.
            test::MemoryStream source(file, size % 64 + 1);
            zelt::stream::decryptor stage(&source, kKey, zelt::enc_alg::aes_cbc);
            test::readSome(stage);
        });
    }
    return 0;
}
