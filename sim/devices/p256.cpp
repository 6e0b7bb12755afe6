/*
 * Wraps OpenSSL's P-256 arithmetic in functions on fixed-size big-endian arrays. Inputs become
 * BIGNUMs and points owned by unique_ptr, and results are written back as two 32-byte halves.
 * Public keys, shared secrets and the r of a signature all come from the same scalar
 * multiplication. Keys and nonces are expected to lie in the range that isPrivateKey tests.
 */
#include "sim/devices/p256.h"

#include <openssl/ec.h>
#include <openssl/obj_mac.h>
#include <openssl/sha.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace sim::p256 {
namespace {

constexpr int kSize = std::tuple_size_v<Number>;

using Big = std::unique_ptr<BIGNUM, decltype(&BN_free)>;
using Point = std::unique_ptr<EC_POINT, decltype(&EC_POINT_free)>;

const EC_GROUP* curve() {
    // Created on first use and kept until the process ends.
    static const EC_GROUP* const group = EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1);
    return group;
}

Big big(std::span<const std::uint8_t> bytes = {}) {
    // No bytes give a BIGNUM of zero, which serves as the target of a later calculation.
    return {BN_bin2bn(bytes.data(), static_cast<int>(bytes.size()), nullptr), BN_free};
}

Point newPoint() {
    return {EC_POINT_new(curve()), EC_POINT_free};
}

Pair pairOf(const Big& first, const Big& second) {
    Pair pair{};
    // Pads with leading zeros, so that a short value still fills its half and the second one
    // starts at byte 32.
    BN_bn2binpad(first.get(), pair.data(), kSize);
    BN_bn2binpad(second.get(), pair.data() + kSize, kSize);
    return pair;
}

Pair multiply(const EC_POINT* point, const Number& factor) {
    const Point product = newPoint();
    EC_POINT_mul(curve(), product.get(), nullptr, point, big(factor).get(), nullptr);
    const Big x = big();
    const Big y = big();
    // The point at infinity has no affine coordinates, so the factor must not be a multiple of the
    // order.
    EC_POINT_get_affine_coordinates(curve(), product.get(), x.get(), y.get(), nullptr);
    return pairOf(x, y);
}

}  // namespace

Number sha256(std::initializer_list<std::span<const std::uint8_t>> parts) {
    std::vector<std::uint8_t> message;
    for (const auto part : parts) {
        message.insert(message.end(), part.begin(), part.end());
    }
    Number digest{};
    SHA256(message.data(), message.size(), digest.data());
    return digest;
}

bool isPrivateKey(const Number& key) {
    const Big value = big(key);
    // Accepts 1 to order - 1.
    return BN_is_zero(value.get()) == 0 && BN_cmp(value.get(), EC_GROUP_get0_order(curve())) < 0;
}

Pair publicKey(const Number& key) {
    return multiply(EC_GROUP_get0_generator(curve()), key);
}

std::optional<Number> sharedSecret(const Number& key, std::span<const std::uint8_t> peer) {
    const Point point = newPoint();
    // This call fails for coordinates off the curve, so it is the check of the peer's point. The
    // peer must hold 64 bytes, X before Y.
    if (EC_POINT_set_affine_coordinates(curve(), point.get(), big(peer.first(kSize)).get(),
                                        big(peer.subspan(kSize)).get(), nullptr) == 0) {
        return std::nullopt;
    }
    Number x{};
    std::copy_n(multiply(point.get(), key).begin(), x.size(), x.begin());
    return x;
}

// r = (nonce * G).x and s = (digest + r * key) / nonce, so that a run can be repeated.
Pair sign(const Number& key, const Number& digest, const Number& nonce) {
    const std::unique_ptr<BN_CTX, decltype(&BN_CTX_free)> scratch(BN_CTX_new(), BN_CTX_free);
    const BIGNUM* order = EC_GROUP_get0_order(curve());
    // The nonce must be as secret as the key and serve for one digest only: two signatures that
    // share it reveal the key.
    const Pair commitment = publicKey(nonce);
    const Big r = big(std::span(commitment).first(kSize));
    // The x coordinate is reduced by the field's prime, which is larger than the order, so it may
    // still exceed the order.
    BN_nnmod(r.get(), r.get(), order, scratch.get());
    const Big inverse = big();
    BN_mod_inverse(inverse.get(), big(nonce).get(), order, scratch.get());
    const Big s = big();
    BN_mod_mul(s.get(), r.get(), big(key).get(), order, scratch.get());
    // The digest may exceed the order; the modular addition reduces the sum.
    BN_mod_add(s.get(), s.get(), big(digest).get(), order, scratch.get());
    BN_mod_mul(s.get(), s.get(), inverse.get(), order, scratch.get());
    return pairOf(r, s);
}

}  // namespace sim::p256
