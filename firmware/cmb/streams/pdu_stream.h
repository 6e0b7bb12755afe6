// Streams of whole packets (PDUs), each with one reader and one writer.
//
// A reader sets its listener, requests the read notifier, reads in the listener until nothing comes, and requests
// again. A writer whose PDU was not taken requests the write notifier and tries again in that listener.
#pragma once

#include <cstdint>

#include "cmb/serialize/byte_ring.h"
#include "cmb/streams/stream.h"

namespace cmb::streams {

class IPDUStream : public IStreamBase {
public:
    // Appends one PDU, or nothing if none waits. One that does not fit throws `StreamBufException`; a stream that
    // carries a route must drop that PDU, since the route reads on.
    virtual void read(ByteRing& buffer) = 0;

    // Takes the whole buffer as one PDU and empties it, or leaves it untouched if the PDU cannot be taken now.
    // Throws `StreamBufException` above the MTU and std::system_error if the link below fails.
    virtual void write(ByteRing& buffer) = 0;

    virtual std::uint32_t mtu() const = 0;

    // For a stream that gives itself to the first peer that speaks to it, and to the next once that one has fallen
    // silent (an HS-bus listening stream). Only its user can tell a peer's packets from junk, so it says when it has
    // taken one; a stream with one peer for life ignores it.
    virtual void notePeerHeard() {}
    // Changes whenever the stream gives itself to another peer: what its user keeps for the last one is then stale.
    [[nodiscard]] virtual std::uint32_t peerNumber() const { return 0; }
};

class IAsyncPDUStream : public virtual IPDUStream, public virtual IAsyncStreamNotify {};

}  // namespace cmb::streams
