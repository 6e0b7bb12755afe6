// Output streams without packet boundaries.
#pragma once

#include "cmb/serialize/byte_ring.h"
#include "cmb/streams/stream.h"

namespace cmb::streams {

class IOutByteStream : public virtual IStreamBase {};

class IOutAsyncByteStream : public virtual IOutByteStream, public virtual IAsyncStreamWriteNotify {
public:
    // Takes as many bytes from the front of the buffer as it can now, possibly none.
    virtual void write(ByteRing& buffer) = 0;
};

}  // namespace cmb::streams
