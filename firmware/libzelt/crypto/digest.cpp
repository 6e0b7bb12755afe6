#include "libzelt/crypto/digest.h"

#include <mbedtls/sha256.h>

#include <algorithm>
#include <array>

namespace zelt::crypto {
namespace {

constexpr std::size_t block_size = 64;
constexpr std::uint8_t inner_pad = 0x36;
constexpr std::uint8_t outer_pad = 0x5C;

using sha256_state = lib::owned<mbedtls_sha256_context, mbedtls_sha256_init, mbedtls_sha256_free>;

/// HMAC with both padded keys hashed once. A message then costs the hashing of its own blocks, two compressions for
/// a digest, where starting each message afresh would hash both pads again: the key derivations repeat it thousands
/// of times.
class keyed_hmac {
public:
    explicit keyed_hmac(byte_view key) {
        secret_array<block_size> pad;
        if (key.size() > block_size) {
            const digest hashed = sha256({key});
            std::ranges::copy(hashed, pad.begin());
        } else {
            std::ranges::copy(key, pad.begin());
        }
        start_with(m_inner, pad, inner_pad);
        start_with(m_outer, pad, inner_pad ^ outer_pad);
    }

    void mac(std::initializer_list<byte_view> parts, digest& result) const {
        sha256_state hash;
        mbedtls_sha256_clone(hash.get(), m_inner.get());
        for (const byte_view part : parts) {
            ZELT_CHECK(mbedtls_sha256_update_ret(hash.get(), part.data(), part.size()));
        }
        ZELT_CHECK(mbedtls_sha256_finish_ret(hash.get(), result.data()));
        mbedtls_sha256_clone(hash.get(), m_outer.get());
        ZELT_CHECK(mbedtls_sha256_update_ret(hash.get(), result.data(), result.size()));
        ZELT_CHECK(mbedtls_sha256_finish_ret(hash.get(), result.data()));
    }

private:
    /// Leaves `pad` xored with `mask`.
    static void start_with(sha256_state& state, secret_array<block_size>& pad, std::uint8_t mask) {
        for (std::uint8_t& byte : pad) {
            byte ^= mask;
        }
        ZELT_CHECK(mbedtls_sha256_starts_ret(state.get(), 0));
        ZELT_CHECK(mbedtls_sha256_update_ret(state.get(), pad.data(), pad.size()));
    }

    sha256_state m_inner;
    sha256_state m_outer;
};

void set_up(md_context& context) {
    ZELT_CHECK(mbedtls_md_setup(context.get(), mbedtls_md_info_from_type(MBEDTLS_MD_SHA256), 0));
}

}  // namespace

sha256_context::sha256_context() {
    set_up(m_context);
    ZELT_CHECK(mbedtls_md_starts(m_context.get()));
}

void sha256_context::update(byte_view data) {
    ZELT_CHECK(mbedtls_md_update(m_context.get(), data.data(), data.size()));
}

digest sha256_context::finish() {
    digest result;
    ZELT_CHECK(mbedtls_md_finish(m_context.get(), result.data()));
    return result;
}

digest sha256(std::initializer_list<byte_view> parts) {
    sha256_context context;
    for (const byte_view part : parts) {
        context.update(part);
    }
    return context.finish();
}

digest hmac_sha256(byte_view key, std::initializer_list<byte_view> parts) {
    digest result;
    keyed_hmac(key).mac(parts, result);
    return result;
}

void pbkdf2_sha256(byte_view password, byte_view salt, unsigned iterations, byte_span output) {
    const keyed_hmac hmac(password);
    for (std::uint32_t block = 1; !output.empty(); ++block) {
        std::array<std::uint8_t, sizeof(block)> index{};
        cc::storeBe(index, block);
        digest link;
        hmac.mac({salt, index}, link);
        digest sum = link;
        for (unsigned i = 1; i < iterations; ++i) {
            hmac.mac({link}, link);
            std::ranges::transform(sum, link, sum.begin(), std::bit_xor<std::uint8_t>());
        }
        const std::size_t taken = std::min(output.size(), sum.size());
        std::copy_n(sum.begin(), taken, output.begin());
        output = output.subspan(taken);
    }
}

}  // namespace zelt::crypto
