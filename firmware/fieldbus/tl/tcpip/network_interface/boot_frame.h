// The boot-up indication: a ready-made Ethernet frame with the UDP datagram "BOOT!", which needs no running stack.
// Its acknowledgement comes back in a frame of the same form.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "cal/eth/eth_types.h"
#include "cc/bytes.h"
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

// 224.0.0.0/4, of an address in network order.
constexpr bool isMulticastAddress(std::uint32_t address) {
    return (address & 0xF0U) == 0xE0U;
}

inline constexpr std::uint16_t kEtherTypeIpv4 = 0x0800;
inline constexpr std::uint8_t kProtocolUdp = 17;
inline constexpr std::size_t kUdpHeaderSize = 8;

// An Ethernet frame that carries a UDP datagram over IPv4, with no header options. Addresses and ports are as in
// Endpoint; a checksum of 0 is left for the MAC to fill in.
struct UdpFrame {
    cal::eth::eth_addr destinationMac{};
    cal::eth::eth_addr sourceMac{};
    std::uint16_t etherType = kEtherTypeIpv4;
    std::uint8_t versionAndHeaderLength = 0;
    std::uint8_t typeOfService = 0;
    std::uint16_t ipLength = 0;
    std::uint16_t identification = 0;
    std::uint16_t fragment = 0;
    std::uint8_t timeToLive = 0;
    std::uint8_t protocol = kProtocolUdp;
    std::uint16_t ipChecksum = 0;
    Endpoint source;
    Endpoint destination;
    std::uint16_t udpLength = 0;
    std::uint16_t udpChecksum = 0;
    cc::ByteView payload;

    void encode(cc::ByteWriter& out) const;
    // Empty when the frame ends within the headers.
    [[nodiscard]] static std::optional<UdpFrame> decode(cc::ByteView frame);
};

using BootFrame = std::array<std::uint8_t, 47>;

// Both checksums are left 0 for the MAC to fill in.
[[nodiscard]] BootFrame makeBootFrame(const cal::eth::eth_addr& sourceMac, std::uint32_t sourceAddress);

}  // namespace fieldbus::tl::tcpip::NetworkInterface
