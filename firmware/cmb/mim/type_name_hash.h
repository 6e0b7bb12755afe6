// The id of a message type: the 32-bit MurmurHash2 of its type text. Every node must compute the same.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace cmb::mim {

constexpr std::uint32_t typeNameHash(std::string_view text) {
    constexpr std::uint32_t kSeed = 0xC70F6907;
    constexpr std::uint32_t kMultiplier = 0x5BD1E995;
    constexpr std::size_t kBlockSize = 4;

    const auto littleEndian = [](std::string_view bytes) {
        std::uint32_t value = 0;
        for (auto byte = bytes.rbegin(); byte != bytes.rend(); ++byte) {
            value = value << 8 | static_cast<std::uint8_t>(*byte);
        }
        return value;
    };

    std::uint32_t hash = kSeed ^ static_cast<std::uint32_t>(text.size());
    for (; text.size() >= kBlockSize; text.remove_prefix(kBlockSize)) {
        const std::uint32_t block = littleEndian(text.substr(0, kBlockSize)) * kMultiplier;
        hash = hash * kMultiplier ^ (block ^ block >> 24) * kMultiplier;
    }
    if (!text.empty()) {
        hash = (hash ^ littleEndian(text)) * kMultiplier;
    }
    hash = (hash ^ hash >> 13) * kMultiplier;
    return hash ^ hash >> 15;
}

}  // namespace cmb::mim
