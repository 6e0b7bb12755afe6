// Lends a received packet to lwIP without copying it.
#pragma once

#include <lwip/pbuf.h>

#include "fieldbus/ll/netpkt/net_pkt.h"

namespace fieldbus::tl::tcpip::adapter {

// A pbuf that owns the packet until lwIP frees it. Null when no stack buffer is free; `packet` then stays the caller's.
[[nodiscard]] pbuf* wrapReceivedPacket(ll::netpkt::NetPktPtr& packet);

}  // namespace fieldbus::tl::tcpip::adapter
