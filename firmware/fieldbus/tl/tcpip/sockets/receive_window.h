// The bytes that a connection has received and its reader has not yet taken.
//
// They are copied into one large stack buffer of the size of the TCP window. However small a peer makes its
// segments, and however long the reader stays away, they so keep no receive buffer from the MAC.
#pragma once

#include <lwip/pbuf.h>

#include "fieldbus/ll/netpkt/net_pkt.h"

namespace fieldbus::tl::tcpip::sockets {

class ReceiveWindow {
public:
    // Throws std::bad_alloc when no large buffer is free.
    ReceiveWindow();

    [[nodiscard]] bool empty() const { return mSize == 0; }
    // False, with nothing added, when the chain does not fit.
    [[nodiscard]] bool append(const pbuf& chain);
    // Answers the number of bytes taken.
    std::size_t take(cc::ByteSpan destination);

private:
    ll::netpkt::NetPktPtr mRing;
    std::size_t mStart = 0;
    std::size_t mSize = 0;
};

}  // namespace fieldbus::tl::tcpip::sockets
