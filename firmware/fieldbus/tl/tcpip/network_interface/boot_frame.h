// The boot-up indication: a ready-made Ethernet frame with the UDP datagram "BOOT!", which needs no running stack.
#pragma once

#include <array>
#include <cstdint>

#include "cal/eth/eth_types.h"
#include "fieldbus/common/util/fieldbus_util.h"
#include "fieldbus/tl/tcpip/endpoint.h"

namespace fieldbus::tl::tcpip::NetworkInterface {

// The indication and its acknowledgement go from this port to this group and port.
inline constexpr Endpoint kBootUpGroup{common::util::ipv4(239, 1, 1, 25), 30201};

// 01:00:5e and the low 23 bits of an IPv4 group address in network order.
constexpr cal::eth::eth_addr multicastMacOf(std::uint32_t group) {
    return {0x01,
            0x00,
            0x5E,
            static_cast<std::uint8_t>(group >> 8U & 0x7FU),
            static_cast<std::uint8_t>(group >> 16U),
            static_cast<std::uint8_t>(group >> 24U)};
}

using BootFrame = std::array<std::uint8_t, 47>;

// Both checksums are left 0 for the MAC to fill in.
[[nodiscard]] BootFrame makeBootFrame(const cal::eth::eth_addr& sourceMac, std::uint32_t sourceAddress);

}  // namespace fieldbus::tl::tcpip::NetworkInterface
