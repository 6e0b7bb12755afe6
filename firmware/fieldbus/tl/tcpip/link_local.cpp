#include "fieldbus/tl/tcpip/link_local.h"

namespace fieldbus::tl::tcpip {
namespace {

constexpr std::uint32_t kFirstHost = 0x0100;
constexpr std::uint32_t kHostCount = 0xFEFF - kFirstHost + 1;

// A counter-based generator (the output function of SplitMix64), so that the n-th draw needs no state.
constexpr std::uint64_t mix(std::uint64_t value) {
    value = (value ^ (value >> 30U)) * 0xBF58476D1CE4E5B9ULL;
    value = (value ^ (value >> 27U)) * 0x94D049BB133111EBULL;
    return value ^ (value >> 31U);
}

std::uint64_t seedOf(const cal::eth::eth_addr& mac) {
    std::uint64_t seed = 0;
    for (const std::uint8_t byte : mac) {
        seed = seed << 8U | byte;
    }
    return seed;
}

std::uint32_t drawnAddress(const cal::eth::eth_addr& mac, std::uint32_t draw) {
    constexpr std::uint64_t kGolden = 0x9E3779B97F4A7C15ULL;
    const std::uint64_t value = mix(seedOf(mac) + (std::uint64_t{draw} + 1) * kGolden);
    const auto host = static_cast<std::uint32_t>(kFirstHost + value % kHostCount);
    return linkLocalAddress(static_cast<std::uint8_t>(host >> 8U), static_cast<std::uint8_t>(host));
}

}  // namespace

bool isLinkLocalHost(std::uint32_t address) {
    const std::uint8_t third = address >> 16U & 0xFFU;
    return (address & 0xFFFFU) == linkLocalAddress(0, 0) && third != 0 && third != UINT8_MAX;
}

std::uint32_t linkLocalCandidate(const cal::eth::eth_addr& mac, std::uint32_t attempt) {
    if (const std::uint32_t own = linkLocalAddress(mac[4], mac[5]); attempt == 0 && isLinkLocalHost(own)) {
        return own;
    }
    return drawnAddress(mac, attempt);
}

}  // namespace fieldbus::tl::tcpip
