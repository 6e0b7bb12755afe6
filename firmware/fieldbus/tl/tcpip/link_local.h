// IPv4 link-local addresses (RFC 3927), in network order.
#pragma once

#include "cal/eth/eth_types.h"
#include "fieldbus/common/util/fieldbus_util.h"

namespace fieldbus::tl::tcpip {

constexpr std::uint32_t linkLocalAddress(std::uint8_t high, std::uint8_t low) {
    return common::util::ipv4(169, 254, high, low);
}

// 169.254.1.0 to 169.254.254.255: the first and the last 256 addresses of the block are kept for later use, and no
// host may take them.
[[nodiscard]] bool isLinkLocalHost(std::uint32_t address);

// The address of an interface's try number `attempt`, counted from 0. The first is 169.254.(byte 4).(byte 5) of the
// MAC address, which the boot-up indication names, unless that address is kept; the others, and the first when it is
// kept, come from a pseudo-random sequence seeded by the whole MAC address, spread evenly over the usable addresses.
// So a board tries the same addresses at every start, and boards whose MAC addresses end alike do not follow each
// other after a conflict.
[[nodiscard]] std::uint32_t linkLocalCandidate(const cal::eth::eth_addr& mac, std::uint32_t attempt);

}  // namespace fieldbus::tl::tcpip
