// What the stack adapter and the driver of a network interface know of each other. Addresses are in network order.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "cal/eth/eth_types.h"
#include "fieldbus/ll/netpkt/net_pkt.h"

namespace fieldbus::tl::tcpip::adapter {

enum class Ipv4Mode : std::uint8_t { None = 0, Static = 1, Dhcp = 3, StaticWithoutRoute = 4 };

// An interface has one address at a time: a static one, else a lease, else a link-local one.
struct RequestedParameters {
    std::string interfaceName;
    cal::eth::eth_addr macAddress{};
    Ipv4Mode ipv4Mode = Ipv4Mode::None;
    std::uint32_t ipAddress = 0;
    std::uint32_t netMask = 0;
    std::uint32_t gateway = 0;
    std::uint32_t dnsServer1 = 0;
    std::uint32_t dnsServer2 = 0;
    std::string dhcpClientId;
    bool autoIp = false;        // Link-local addressing with conflict detection.
    bool autoIpPreset = false;  // Link-local addressing that begins with autoIpAddress; mDNS stays off.
    std::uint32_t autoIpAddress = 0;
};

struct ActualParameters {
    std::uint32_t ipAddress = 0;
    std::uint32_t netMask = 0;
    std::uint32_t gateway = 0;
    std::uint32_t autoIpAddress = 0;
    std::uint32_t presetAddress = 0;
    std::array<std::uint32_t, 2> ntpServers{};
    std::uint32_t dnsServer1 = 0;
    std::uint32_t dnsServer2 = 0;
    std::string fqdn;
    std::uint32_t dhcpServer = 0;
};

enum class NetworkInterfaceEvents {
    Up = 0,
    Down,
    Restarted,
    AutoIpUp,
    AutoIpDown,
    PhyUp,
    PhyDown,
    AdministrativelyDown,
    DuplicateAddress,
    LocalIpv6Address,
    GlobalIpv6Address,
    GlobalIpv6ExtendedAddress,
    GlobalIpv6AddressDown,
};

enum class NetworkInterfaceControl { JoinIpv4Group = 0, LeaveIpv4Group = 1, JoinIpv6Group = 2, LeaveIpv6Group = 3 };

// The adapter calls it with the stack lock held, on whatever task is in the stack.
class INetworkAdapter {
public:
    virtual ~INetworkAdapter() = default;

    // False when the frame was dropped.
    virtual bool transmit(ll::netpkt::NetPktPtr packet) = 0;
    virtual void updateNetworkInterfaceEvents(NetworkInterfaceEvents event, const ActualParameters& parameters) = 0;
    // The argument points at the group's address. Answers 0, or -1 on failure.
    virtual int interfaceControl(NetworkInterfaceControl control, const void* argument) = 0;
};

}  // namespace fieldbus::tl::tcpip::adapter
