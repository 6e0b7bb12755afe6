// Addresses, ports and keys of an Ethernet link.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace cal::eth {

// A MAC address in wire order.
using eth_addr = std::array<std::uint8_t, 6>;

inline constexpr eth_addr kBroadcastAddress{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
inline constexpr std::size_t kHeaderSize = 14;
inline constexpr std::uint16_t kMaxPayload = 1500;

// True for multicast addresses and the broadcast address.
constexpr bool isGroupAddress(const eth_addr& address) {
    return (address[0] & 1U) != 0;
}

// A single-port interface receives on External1 and sends on Cpu or External1.
enum class PortNumber : std::uint8_t { Cpu = 0, External1 = 1, External2 = 2 };

// The place of a buffer within its frame.
enum class Segment : std::uint8_t { First = 1, Middle = 2, Last = 4, Whole = 5 };

constexpr bool startsFrame(Segment segment) {
    return segment == Segment::First || segment == Segment::Whole;
}

constexpr bool endsFrame(Segment segment) {
    return segment == Segment::Last || segment == Segment::Whole;
}

// The transmit queue selector of a MAC without priority queues.
inline constexpr std::uint8_t kNoQueue = 0xFF;

namespace keys {

enum class parameter : std::uint32_t {
    MacAddressHigh = 0,  // Bytes 4 and 5, byte 4 lowest.
    MacAddressLow = 1,   // Bytes 0 to 3, byte 0 lowest.
    Loopback = 2,
    Speed = 3,  // In Mbit/s.
    FullDuplex = 4,
    MaxPayload = 5,
    RxChecksumOffload = 6,
    TxChecksumOffload = 7,
    ClearStatistics = 22,
    PhyReset = 23,       // The level of the PHY's reset line; high lets it run.
    RxBufferCount = 24,  // The most receive buffers that the link holds at a time.
    RxBufferSize = 25,
};

enum class diagnostic : std::uint32_t {
    RxOctets = 0,
    RxUnicastPackets,
    RxMulticastPackets,
    RxBroadcastPackets,
    RxNonunicastPackets,
    RxAllPackets,
    RxDiscardedPackets,
    RxErrors,
    RxInternalErrors,
    RxAlignmentErrors,
    RxFcsErrors,
    RxOversizeErrors,
    RxSymbolErrors,
    TxOctets,
    TxUnicastPackets,
    TxMulticastPackets,
    TxBroadcastPackets,
    TxNonunicastPackets,
    TxAllPackets,
    TxDiscardedPackets,
    TxErrors,
    TxInternalErrors,
    TxDeferred,
    TxSingleCollision,
    TxMultiCollisions,
    TxLateCollisions,
    TxExcessiveCollisions,
    TxCarrierSenseErrors,
    RxQueueCount = 28,
    TxQueueCount = 29,
    PhyReadErrors = 30,
    PhyWriteErrors = 31,
};

}  // namespace keys
}  // namespace cal::eth
