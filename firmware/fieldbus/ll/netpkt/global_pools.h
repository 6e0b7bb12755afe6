// The pools behind the TCP/IP stack's buffers.
#pragma once

#include <array>

#include "fieldbus/ll/netpkt/net_pkt_storage.h"

namespace fieldbus::ll::netpkt {

struct GlobalPools {
    // A stack buffer is its packet's memory less a prefix that leads back to the packet.
    static constexpr std::uint32_t kPrefixSize = 8;
    static constexpr std::uint32_t kSmallBuffer = 128;
    static constexpr std::uint32_t kMediumBuffer = 2080;
    static constexpr std::uint32_t kLargeBuffer = 35040;

    NetPktStorage memoryless{0, 100, "TargetAdapter:memoryless", nullptr, false};
    NetPktStorage small{kPrefixSize + kSmallBuffer, 371, "BufHelper:smallSize", nullptr, false};
    NetPktStorage medium{kPrefixSize + kMediumBuffer, 371, "BufHelper:mediumSize", nullptr, false};
    NetPktStorage large{kPrefixSize + kLargeBuffer, 126, "BufHelper:largeSize", nullptr, false};
    NetPktHolders holders{"BufHelper:holders", 884};

    [[nodiscard]] std::array<NetPktStorage*, 4> all() { return {&memoryless, &small, &medium, &large}; }

    // A packet of the smallest size that holds `size` bytes; empty when there is no such size or none is free.
    [[nodiscard]] NetPktPtr allocate(std::size_t size);
};

// They take 5 MB, so they are made on first use: a boot from flash does without them.
GlobalPools& globalPools();

// A packet that describes the caller's bytes; empty when none is free.
[[nodiscard]] NetPktPtr wrapBuffer(std::uint8_t* data, std::uint32_t length);

}  // namespace fieldbus::ll::netpkt
