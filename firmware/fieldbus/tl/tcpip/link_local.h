// IPv4 link-local addresses, in network order.
#pragma once

#include "cal/eth/eth_types.h"
#include "fieldbus/common/util/fieldbus_util.h"

namespace fieldbus::tl::tcpip {

constexpr std::uint32_t linkLocalAddress(std::uint8_t high, std::uint8_t low) {
    return common::util::ipv4(169, 254, high, low);
}

// The address that an interface tries first.
constexpr std::uint32_t linkLocalAddressOf(const cal::eth::eth_addr& mac) {
    return linkLocalAddress(mac[4], mac[5]);
}

}  // namespace fieldbus::tl::tcpip
