// A connection that carries frames, and raw bytes between them. Failures are `zelt::error`.
#pragma once

#include "libzelt/core/bytes.h"

namespace zelt {

class framed_connection {
public:
    virtual void send(byte_view frame) = 0;
    /// The length of the next frame's body.
    [[nodiscard]] virtual std::uint32_t receive_len() = 0;
    /// Reads exactly `count` bytes: a frame's body, or bytes that are no frame.
    virtual unsigned receive_data(byte_span buffer, std::uint32_t count) = 0;

protected:
    ~framed_connection() = default;
};

}  // namespace zelt
