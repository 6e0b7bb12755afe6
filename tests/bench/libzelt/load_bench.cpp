// Loads the installed firmware, and then makes the bare library and driver calls that booting it cannot do without.
#include <malloc.h>
#include <mbedtls/aes.h>
#include <mbedtls/ecdh.h>
#include <mbedtls/ecdsa.h>
#include <mbedtls/ecp.h>
#include <mbedtls/gcm.h>
#include <mbedtls/sha256.h>

#include "board/runtime/heap_observer.h"
#include "cal/eeprom/eeprom_storage.h"
#include "cal/i2c/i2c_bus.h"
#include "fs/ftl/layout.h"
#include "fs/mount/board_flash.h"
#include "fs/mount/mount.h"
#include "libzelt/boot/load_manifest.h"
#include "libzelt/config/secrets.h"
#include "libzelt/crypto/random.h"
#include "libzelt/stream/filereader.h"
#include "tests/bench/fs/timed.h"
#include "tests/target/support/target_test.h"

namespace {

constexpr const char* kFirmware = "/flash0/firmware.bin";
constexpr std::size_t kPieceSize = 64 * 1024;
constexpr std::uint32_t kSectorSize = fs::ftl::kSectorSize;
// Of a translation layer's block, before the tags of its sectors.
constexpr std::uint32_t kBlockHeaderWords = 3;
// Of an EEPROM's partition table and of a block's record.
constexpr std::uint32_t kTableHeaderSize = 4;
constexpr std::uint32_t kRecordSize = 12;

class PeakHeap final : public board::HeapObserver {
public:
    PeakHeap() { board::setHeapObserver(this); }
    ~PeakHeap() { board::setHeapObserver(nullptr); }

    void heapProfileAlloc(void* block) override { peak = std::max(peak, mInUse += malloc_usable_size(block)); }
    void heapProfileFree(void* block) override { mInUse -= malloc_usable_size(block); }

    long peak = 0;

private:
    long mInUse = 0;
};

zelt::manifest installedManifest() {
    zelt::manifest release;
    release.load(zelt::readfile("/flash0/META/Ostrel.mf"));
    return release;
}

cc::Bytes readAll(zelt::streamer& source, std::int64_t size) {
    cc::Bytes content(static_cast<std::size_t>(size));
    CHECK_EQ(source.read_fully(content), content.size());
    return content;
}

void readBare(cc::ByteSpan buffer) {
    fs::BoardFlash& bare = *fs::init_flash1_drivers();
    CHECK(bare.identify());
    test::timed("floor flash read", [&] {
        for (std::size_t done = 0; done < buffer.size(); done += kPieceSize) {
            CHECK_EQ(bare.driver->read_data(done, buffer.subspan(done, std::min(kPieceSize, buffer.size() - done))), 0);
        }
    });
}

// A sector and its tag, twice: the counter's new value and then its map page. The boot's target is set by it, as it
// was before the floor took in all of the counter's commit. Programming ones leaves the cells as they were, and takes
// the chip as long.
void writeSectorBare(fs::FlashChip& chip, std::uint32_t sector, std::uint32_t tag) {
    const cc::Bytes ones(kSectorSize, 0xFF);
    CHECK_EQ(chip.write_data(sector, ones), 0);
    CHECK_EQ(chip.writeLong(tag, 0xFFFFFFFF), 0);
}

// What a mount cannot do without: the header of every block, and the pages of the map, which lie in one run.
void readLayoutBare(fs::FlashChip& chip, const fs::ftl::Layout& layout) {
    cc::Bytes header(4 * (kBlockHeaderWords + layout.payloadSectors));
    for (std::uint32_t block = 0; block < layout.blockCount; ++block) {
        CHECK_EQ(chip.read_data(block * layout.blockSectors * kSectorSize, header), 0);
    }
    cc::Bytes map(layout.mapPages * kSectorSize);
    CHECK_EQ(chip.read_data(0, map), 0);
}

// The partition table, and the identity blocks of the first partition up to their end marker, each in one read.
void readIdentityBare(const cal::IEeprom& eeprom) {
    cc::Bytes image(eeprom.capacity());
    CHECK_EQ(eeprom.read(0, image.data(), eeprom.capacity()), eeprom.capacity());
    const cc::ByteView stored(image);
    const auto isEndMarker = [&](std::uint32_t at) {
        return std::ranges::all_of(stored.subspan(at, kRecordSize), [](std::uint8_t byte) { return byte == 0xFF; });
    };
    const std::uint32_t tableSize = kTableHeaderSize + 4 * stored[2];
    const auto first = cc::loadLe<std::uint32_t>(stored.subspan(kTableHeaderSize));
    std::uint32_t end = first;
    while (end + kRecordSize <= stored.size() && !isEndMarker(end)) {
        end += kRecordSize + cc::loadLe<std::uint32_t>(stored.subspan(end + 8));
    }
    const std::uint32_t blocksSize = end + kRecordSize - first;
    test::timed("floor EEPROM", [&] {
        CHECK_EQ(eeprom.read(0, image.data(), tableSize), tableSize);
        CHECK_EQ(eeprom.read(first, image.data(), blocksSize), blocksSize);
    });
}

void decryptBare(cc::ByteSpan buffer) {
    zelt::lib::owned<mbedtls_aes_context, mbedtls_aes_init, mbedtls_aes_free> aes;
    std::array<std::uint8_t, 32> keyAndIv{};
    mbedtls_aes_setkey_dec(aes.get(), keyAndIv.data(), 256);
    const std::size_t size = buffer.size() / 16 * 16;
    CHECK_EQ(mbedtls_aes_crypt_cbc(aes.get(), MBEDTLS_AES_DECRYPT, size, keyAndIv.data(), buffer.data(), buffer.data()),
             0);
}

void decryptRecordsBare(cc::ByteSpan buffer) {
    zelt::lib::owned<mbedtls_gcm_context, mbedtls_gcm_init, mbedtls_gcm_free> gcm;
    std::array<std::uint8_t, 32> keyIvAndTag{};
    std::uint8_t* const any = keyIvAndTag.data();
    mbedtls_gcm_setkey(gcm.get(), MBEDTLS_CIPHER_ID_AES, any, 256);
    CHECK_EQ(mbedtls_gcm_crypt_and_tag(gcm.get(), MBEDTLS_GCM_DECRYPT, buffer.size(), any, 12, nullptr, 0,
                                       buffer.data(), buffer.data(), 16, any),
             0);
}

void decompressBare(cc::ByteView packed, cc::ByteSpan output) {
    SizeT produced = output.size();
    SizeT consumed = packed.size() - zelt::lzma_header::size;
    ELzmaStatus status{};
    CHECK_EQ(LzmaDecode(output.data(), &produced, packed.data() + zelt::lzma_header::size, &consumed, packed.data(),
                        LZMA_PROPS_SIZE, LZMA_FINISH_ANY, &status, &zelt::lzma_allocator),
             SZ_OK);
    CHECK_EQ(produced, output.size());
}

}  // namespace

TARGET_TEST(Load) {
    FsModuleList(FsStartPhase::First);
    CHECK_EQ(mount_named_volume("flash0"), 0);
    zelt::storage store("null", false);
    const zelt::manifest release = installedManifest();
    const PeakHeap heap;
    test::timed("load time", [&] {
        zelt::stream::filereader source(kFirmware);
        CHECK(zelt::load_stream(store, source, release, release.components.at(0), nullptr, nullptr));
    });
    std::printf("peak heap: %ld\n", heap.peak);
}

TARGET_TEST(FloorsOfTheLoad) {
    const zelt::manifest::component firmware = installedManifest().components.at(0);
    zelt::stream::filereader file(kFirmware);
    zelt::stream::decryptor decrypting(&file, zelt::secrets::default_key, firmware.encryption);
    cc::Bytes packed = readAll(decrypting, firmware.csize);
    cc::Bytes stored(file.size());
    cc::Bytes unpacked(static_cast<std::size_t>(firmware.size));

    readBare(stored);
    test::timed("floor LZMA", [&] { decompressBare(packed, unpacked); });
    // Once for the manifest's hash, and once for the blocks' MACs.
    test::timed("floor SHA-256", [&] {
        mbedtls_sha256_ret(stored.data(), stored.size(), unpacked.data(), 0);
        mbedtls_sha256_ret(packed.data(), packed.size(), unpacked.data(), 0);
    });
    test::timed("floor AES", [&] { decryptBare(packed); });
    // Only a boot from the network has these two.
    test::timed("floor TLS records", [&] { decryptRecordsBare(stored); });
    test::timed("floor loaded hash", [&] { mbedtls_sha256_ret(unpacked.data(), unpacked.size(), stored.data(), 0); });
}

TARGET_TEST(FloorsOfTheKeysAndSignatures) {
    const zelt::certificate signer(zelt::readfile("/flash0/META/Ostrel.crt"));
    const cc::Bytes manifest = zelt::readfile("/flash0/META/Ostrel.mf");
    const cc::Bytes signature = zelt::readfile("/flash0/META/Ostrel.sig");
    // Those on the manifest, on the certificates from its signer to the root, and on the signer's policy.
    test::timed("floor signature checks", [&] {
        for (int i = 0; i < 4; ++i) {
            CHECK(signer.verify(manifest, signature));
        }
    });

    mbedtls_ctr_drbg_context* generator = zelt::random::sysrand().drbg();
    // The premaster key, the authorisation key, the key store's pair, and the processor's point for the ECDH.
    test::timed("floor key derivations", [&] {
        zelt::secret_key key;
        zelt::crypto::pbkdf2_sha256(key, key, 10000 + 101 + 2 * 100, key);
        zelt::lib::owned<mbedtls_ecp_keypair, mbedtls_ecp_keypair_init, mbedtls_ecp_keypair_free> pair;
        CHECK_EQ(mbedtls_ecp_gen_key(MBEDTLS_ECP_DP_SECP256R1, pair.get(), mbedtls_ctr_drbg_random, generator), 0);
    });

    // The least of a TLS handshake on the smallest curve: the ephemeral key pair of the ECDHE and its shared secret,
    // and the check of the server's signature over them. The checks of the server's certificates are not counted,
    // since a server may show a certificate that the board trusts as it stands.
    zelt::lib::owned<mbedtls_ecp_keypair, mbedtls_ecp_keypair_init, mbedtls_ecp_keypair_free> server;
    CHECK_EQ(mbedtls_ecp_gen_key(MBEDTLS_ECP_DP_SECP256R1, server.get(), mbedtls_ctr_drbg_random, generator), 0);
    const std::array<std::uint8_t, 32> hash{};
    zelt::lib::owned<mbedtls_mpi, mbedtls_mpi_init, mbedtls_mpi_free> r;
    zelt::lib::owned<mbedtls_mpi, mbedtls_mpi_init, mbedtls_mpi_free> s;
    zelt::lib::owned<mbedtls_mpi, mbedtls_mpi_init, mbedtls_mpi_free> shared;
    CHECK_EQ(mbedtls_ecdsa_sign(&server->grp, r.get(), s.get(), &server->d, hash.data(), hash.size(),
                                mbedtls_ctr_drbg_random, generator),
             0);
    test::timed("floor TLS handshake", [&] {
        zelt::lib::owned<mbedtls_ecp_keypair, mbedtls_ecp_keypair_init, mbedtls_ecp_keypair_free> own;
        CHECK_EQ(mbedtls_ecp_gen_key(MBEDTLS_ECP_DP_SECP256R1, own.get(), mbedtls_ctr_drbg_random, generator), 0);
        CHECK_EQ(mbedtls_ecdh_compute_shared(&own->grp, shared.get(), &server->Q, &own->d, mbedtls_ctr_drbg_random,
                                             generator),
                 0);
        CHECK_EQ(mbedtls_ecdsa_verify(&server->grp, hash.data(), hash.size(), &server->Q, r.get(), s.get()), 0);
    });
}

// On the chip of /flash1, which is as fast as that of /flash0: the bare work of the mounts and of the boot counter.
TARGET_TEST(FloorsOfTheVolumesAndTheEeprom) {
    fs::BoardFlash& bare = *fs::init_flash1_drivers();
    CHECK(bare.identify());
    const fs::ftl::Layout flash0(fs::kFlash0Region);
    const fs::ftl::Layout flash1(bare.region);
    test::timed("floor mounting", [&] {
        readLayoutBare(*bare.driver, flash0);
        readLayoutBare(*bare.driver, flash1);
    });
    test::timed("floor counter write", [&] {
        writeSectorBare(*bare.driver, 2 * kSectorSize, 12);
        writeSectorBare(*bare.driver, 3 * kSectorSize, 16);
    });
    constexpr int kWords = 16;
    test::timed("floor word programs", [&] {
        for (int word = 0; word < kWords; ++word) {
            CHECK_EQ(bare.driver->writeLong(2 * kSectorSize + 4 * word, 0xFFFFFFFF), 0);
        }
    });
    std::printf("programs of a word: %d\n", kWords);

    CalI2CInit(0);
    readIdentityBare(*cal::makeControllerEeprom());
}
