// An owned lwIP buffer. Making and releasing one needs the stack lock.
#pragma once

#include <limits>
#include <memory>

#include <lwip/pbuf.h>

#include "cc/bytes.h"

namespace fieldbus::tl::tcpip::port {

struct StackBufferDeleter {
    void operator()(pbuf* buffer) const { pbuf_free(buffer); }
};

using StackBuffer = std::unique_ptr<pbuf, StackBufferDeleter>;

// The bytes of a chain in one piece that keeps no receive buffer of the MAC. Empty when no buffer is free.
inline StackBuffer flatCopyOf(const pbuf& chain) {
    StackBuffer copy(pbuf_alloc(PBUF_RAW, chain.tot_len, PBUF_RAM));
    if (copy) {
        pbuf_copy(copy.get(), &chain);
    }
    return copy;
}

// The payload with room for headers in front. Empty when no buffer is free or large enough.
inline StackBuffer datagramOf(cc::ByteView payload) {
    if (payload.size() > std::numeric_limits<u16_t>::max()) {
        return {};
    }
    StackBuffer datagram(pbuf_alloc(PBUF_TRANSPORT, static_cast<u16_t>(payload.size()), PBUF_RAM));
    if (datagram) {
        std::copy(payload.begin(), payload.end(), static_cast<std::uint8_t*>(datagram->payload));
    }
    return datagram;
}

}  // namespace fieldbus::tl::tcpip::port
