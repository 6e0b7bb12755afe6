// Takes the input for a key-store file, and again for the plaintext blocks of one, each behind its 16-bit length.
// Those are sealed with the zero key pair, as anybody could.
#include "libzelt/core/state.h"
#include "libzelt/store/storage.h"
#include "tests/fuzz/libzelt/support.h"
#include "tests/unit/support/mounted_volumes.h"

namespace {

constexpr const char* kPath = "/tmp/keys.kdb";

cc::Bytes sealed(cc::ByteView blocks) {
    const zelt::secret_key zero;
    cc::Bytes file;
    cc::ByteReader reader(blocks);
    // A length that reaches past the input is noticed only by the next check of ok(), so that
    // round still seals a block.
    for (unsigned number = 0; reader.ok() && reader.remaining() > 0; ++number) {
        const cc::Bytes block = zelt::crypto::enc(zero, reader.take(reader.le<std::uint16_t>()));
        // The first block is authenticated with offset 0, later ones with their position in the
        // file less the stored size of the file header.
        const auto offset = static_cast<std::int32_t>(number == 0 ? 0 : file.size() - zelt::file_hdr::stored_size);
        const zelt::crypto::digest mac = zelt::crypto::hmac_off_32(zero, offset, block);
        file.insert(file.end(), block.begin(), block.end());
        // Odd-numbered blocks carry only the first item_hdr::mac_size bytes of their MAC,
        // even-numbered ones all of it.
        file.insert(file.end(), mac.begin(), mac.begin() + (number % 2 == 1 ? zelt::item_hdr::mac_size : mac.size()));
    }
    return file;
}

void useEveryItem() {
    zelt::storage store(kPath, true);
    for (int position = 0; position < static_cast<int>(store.names().size()); ++position) {
        // Each access is guarded on its own, so a refused item does not keep the later ones from
        // being tried. What the constructor or the last call throws reaches the guard in the
        // caller.
        test::tolerateRefusal([&] { static_cast<void>(store.get(position)->as_string()); });
        test::tolerateRefusal([&] { static_cast<void>(store.get_symkey(store.names()[position].c_str())); });
    }
    store.ensure_trust_anchor();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const test::MountedVolumes volumes;
    // The mode is global and would carry over from the previous input, so it is set each time: an
    // even size gives enforced, an odd one hardware.
    zelt::security_mode = size % 2 == 0 ? zelt::security_mode_t::enforced : zelt::security_mode_t::hardware;
    for (const cc::Bytes& file : {cc::Bytes(data, data + size), sealed({data, size})}) {
        zelt::writefile(kPath, file);
        test::tolerateRefusal(useEveryItem);
    }
    return 0;
}
