// The cryptography inside the secure element. It is OpenSSL's, and so independent of the firmware's.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>

namespace sim::p256 {

// Numbers are big-endian.
using Number = std::array<std::uint8_t, 32>;
// X and Y of a point, or R and S of a signature.
using Pair = std::array<std::uint8_t, 64>;

// Of the parts, one after the other.
Number sha256(std::initializer_list<std::span<const std::uint8_t>> parts);

bool isPrivateKey(const Number& key);
Pair publicKey(const Number& key);
// Nothing when the peer's point is not on the curve.
std::optional<Number> sharedSecret(const Number& key, std::span<const std::uint8_t> peer);
Pair sign(const Number& key, const Number& digest, const Number& nonce);

}  // namespace sim::p256
