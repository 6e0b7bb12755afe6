// A key inside the secure element, as a key type of the TLS library.
#include <mbedtls/asn1write.h>
#include <mbedtls/ecdsa.h>

#include <new>

// The header lacks the linkage that the others declare.
extern "C" {
#include <mbedtls/pk_internal.h>
}

#include "cal/kernel/os.h"
#include "libzelt/core/error.h"
#include "libzelt/element/keystorage.h"

namespace zelt {
namespace {

constexpr unsigned max_genkey_rounds = 10;
constexpr std::int32_t genkey_pause_ms = 10;
constexpr std::uint32_t alive_marker = 0xDECAFEDF;

// The key pair comes first: the TLS library takes the context of an EC key for one.
struct key_object {
    // The wrapper holds nothing but the context and has no virtual functions, so the object, the
    // wrapper and the key pair share one address.
    lib::owned<mbedtls_ecp_keypair, mbedtls_ecp_keypair_init, mbedtls_ecp_keypair_free> pair;
    keystorage::hwpkey* key = nullptr;
    std::uint32_t marker = alive_marker;
};

// The marker keeps its value until ~hwpkey clears it. Anything else raises here, before the key
// pointer is followed.
key_object& object_of(void* context) {
    auto& object = *static_cast<key_object*>(context);
    if (object.marker != alive_marker) {
        ZELT_RAISE("invalid hwpk magic");
    }
    return object;
}

// Encodes R and S as a DER sequence of two integers. The length varies, as leading zeros are
// dropped and a zero byte is added where the top bit is set: if both numbers need that byte, each
// takes 35 bytes and the whole 72, the longest case.
bytes signature_der(const atcadev::number_pair& numbers) {
    bytes buffer(MBEDTLS_ECDSA_MAX_LEN);
    // The writer works from the end of the buffer, so S goes first.
    unsigned char* start = buffer.data() + buffer.size();
    unsigned length = 0;
    for (const byte_view half : {byte_view(numbers).last(key_size), byte_view(numbers).first(key_size)}) {
        big_number number;
        ZELT_CHECK(mbedtls_mpi_read_binary(number.get(), half.data(), half.size()));
        // Each write moves start towards the front. The sum covers the two integers with their
        // headers, which is what the length field of the sequence has to state.
        length += ZELT_CHECK_LENGTH(mbedtls_asn1_write_mpi(&start, buffer.data(), number.get()));
    }
    ZELT_CHECK_LENGTH(mbedtls_asn1_write_len(&start, buffer.data(), length));
    ZELT_CHECK_LENGTH(mbedtls_asn1_write_tag(&start, buffer.data(), MBEDTLS_ASN1_CONSTRUCTED | MBEDTLS_ASN1_SEQUENCE));
    // Copies only the finished part; the unused front of the buffer is left out.
    return {start, buffer.data() + buffer.size()};
}

// Has the chip sign the hash and returns the signature as DER. The random function that the
// library offers stays unused, because the host takes no part in the computation.
int hwpk_sign(void* context, mbedtls_md_type_t algorithm, const unsigned char* hash, std::size_t hash_length,
              unsigned char* signature, std::size_t* signature_length, int (*)(void*, unsigned char*, std::size_t),
              void*) {
    return lib::callback([&] {
        keystorage::hwpkey& key = *object_of(context).key;
        if (algorithm != MBEDTLS_MD_SHA256) {
            ZELT_RAISE("md algorithm is not SHA256: %d", static_cast<int>(algorithm));
        }
        // A length of 0 means that the algorithm implies it. Either way 32 bytes are read from the
        // hash.
        if (hash_length != 0 && hash_length != crypto::digest_size) {
            ZELT_RAISE("invalid hash length");
        }
        const bytes der = signature_der(key.sign_digest({hash, crypto::digest_size}));
        // The library passes no buffer size here, so the caller must provide room for the longest
        // signature, 72 bytes.
        std::ranges::copy(der, signature);
        *signature_length = der.size();
        return 0;
    });
}

// Runs on the host with the public key kept in the pair, so it needs neither the chip nor an
// authorisation.
int hwpk_verify(void* context, mbedtls_md_type_t, const unsigned char* hash, std::size_t hash_length,
                const unsigned char* signature, std::size_t signature_length) {
    return lib::callback([&] {
        const int result =
            mbedtls_ecdsa_read_signature(object_of(context).pair.get(), hash, hash_length, signature, signature_length);
        // This code reports a valid signature followed by extra bytes. It is translated because
        // users of the PK layer look for that layer's own code.
        return result == MBEDTLS_ERR_ECP_SIG_LEN_MISMATCH ? MBEDTLS_ERR_PK_SIG_LEN_MISMATCH : result;
    });
}

// Posing as an ordinary EC key lets the library use the pair directly for the curve and public
// point, while signing goes to the chip. The allocator answers null instead of throwing, as an
// exception would have to cross C frames; mbedtls_pk_setup turns the null into an error code.
constexpr mbedtls_pk_info_t hwpk_info{
    .type = MBEDTLS_PK_ECKEY,
    .name = "EC",
    .get_bitlen = [](const void*) -> std::size_t { return key_size * 8; },
    .can_do = [](mbedtls_pk_type_t type) -> int {
        return type == MBEDTLS_PK_ECKEY || type == MBEDTLS_PK_ECKEY_DH || type == MBEDTLS_PK_ECDSA;
    },
    .verify_func = hwpk_verify,
    .sign_func = hwpk_sign,
    .decrypt_func = nullptr,
    .encrypt_func = nullptr,
    .check_pair_func = nullptr,
    .ctx_alloc_func = []() -> void* { return new (std::nothrow) key_object; },
    .ctx_free_func = [](void* context) { delete static_cast<key_object*>(context); },
    .debug_func = nullptr,
};

// Short numbers are padded with leading zeros, so X always fills bytes 0 to 31 and Y bytes 32 to
// 63. X and Y are taken as they stand, which requires a point in affine form.
atcadev::number_pair coordinates_of(const mbedtls_ecp_point& point) {
    if (mbedtls_mpi_size(&point.X) > key_size || mbedtls_mpi_size(&point.Y) > key_size) {
        ZELT_RAISE("invalid EC public key");
    }
    atcadev::number_pair coordinates{};
    ZELT_CHECK(mbedtls_mpi_write_binary(&point.X, coordinates.data(), key_size));
    ZELT_CHECK(mbedtls_mpi_write_binary(&point.Y, coordinates.data() + key_size, key_size));
    return coordinates;
}

void set_point(mbedtls_ecp_point& point, const atcadev::number_pair& coordinates) {
    ZELT_CHECK(mbedtls_mpi_read_binary(&point.X, coordinates.data(), key_size));
    ZELT_CHECK(mbedtls_mpi_read_binary(&point.Y, coordinates.data() + key_size, key_size));
    // With Z at 1, X and Y are the point's actual coordinates. Left at 0, it would denote the
    // point at infinity.
    ZELT_CHECK(mbedtls_mpi_lset(&point.Z, 1));
}

}  // namespace

// Checks the slot before the chip is asked for anything. The setup call allocates the key_object,
// so its fields can be filled only afterwards. It stores this, so the hwpkey must stay at its
// address. Only the public half of the pair is set; the private key remains in the chip.
keystorage::hwpkey::hwpkey(keystorage& owner, std::uint16_t slot) : m_owner(owner), m_slot(slot) {
    if (slot >= atca_config::slot_count) {
        ZELT_RAISE("invalid keyid");
    }
    if (!owner.m_dev.config().holds_private_key(slot)) {
        ZELT_RAISE("slot %u type is not EC key", slot);
    }
    ZELT_CHECK(mbedtls_pk_setup(m_context.get(), &hwpk_info));
    key_object& object = object_of(m_context->pk_ctx);
    object.key = this;
    ZELT_CHECK(mbedtls_ecp_group_load(&object.pair->grp, MBEDTLS_ECP_DP_SECP256R1));
    set_point(object.pair->Q, read_public_key());
}

keystorage::hwpkey::~hwpkey() {
    // Runs before the members are destroyed. It casts directly because object_of can throw, which
    // a destructor must not do.
    static_cast<key_object*>(m_context->pk_ctx)->marker = 0;
}

atcadev::number_pair keystorage::hwpkey::read_public_key() {
    ZELT_DETAIL("Reading public key");
    atcadev& dev = m_owner.m_dev;
    // Each round authorises anew and lets public_key make its three attempts, so up to 30 GenKey
    // commands go out before this raises.
    for (unsigned round = 0; round < max_genkey_rounds; ++round) {
        // A chip may give the public key without authorisation, so GenKey's answer decides.
        static_cast<void>(dev.authorize(m_owner.m_authkey));
        if (const std::optional<atcadev::number_pair> point = dev.public_key(m_slot)) {
            return *point;
        }
        threadSleep(genkey_pause_ms);
    }
    ZELT_RAISE("GenKey failing constantly");
}

mbedtls_ecp_keypair* keystorage::hwpkey::keypair() {
    return object_of(m_context->pk_ctx).pair.get();
}

// The peer's point is converted first, so one that does not fit raises before the chip is
// involved. The local copy of the secret is wiped on return, and the result sits in a container
// that wipes as well.
secret_bytes keystorage::hwpkey::ecdh(const mbedtls_ecp_point& peer) {
    const atcadev::number_pair coordinates = coordinates_of(peer);
    m_owner.authorize();
    if (!m_owner.m_dev.config().allows_ecdh(m_slot)) {
        ZELT_RAISE("ECDH not allowed for keyid %u", m_slot);
    }
    const secret_key shared = m_owner.m_dev.ecdh(m_slot, coordinates, m_owner.m_authkey);
    return {shared.begin(), shared.end()};
}

atcadev::number_pair keystorage::hwpkey::sign_digest(byte_view digest) {
    // An authorisation serves a single operation, so each signature begins with its own.
    m_owner.authorize();
    return m_owner.m_dev.sign(m_slot, digest);
}

}  // namespace zelt
