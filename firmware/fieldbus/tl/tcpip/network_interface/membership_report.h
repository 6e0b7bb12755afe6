// An unsolicited IGMPv2 membership report (RFC 2236) as a ready-made Ethernet frame, for the time before the stack
// runs: a switch that listens to IGMP forwards a group's traffic only to ports where a member has reported.
#pragma once

#include <array>
#include <cstdint>

#include "cal/eth/eth_types.h"

namespace fieldbus::tl::tcpip::NetworkInterface {

// The shortest Ethernet frame, without its check sequence; the report fills it with padding.
using MembershipReportFrame = std::array<std::uint8_t, 60>;

// To the group itself, with time to live 1 and the router alert option; both checksums are filled in.
[[nodiscard]] MembershipReportFrame makeMembershipReport(const cal::eth::eth_addr& sourceMac,
                                                         std::uint32_t sourceAddress, std::uint32_t group);

}  // namespace fieldbus::tl::tcpip::NetworkInterface
