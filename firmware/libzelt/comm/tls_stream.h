// The bottom stage for a component that arrives over the network.
#pragma once

#include <algorithm>

#include "libzelt/comm/framed_connection.h"
#include "libzelt/stream/streamer.h"

namespace zelt::stream {

class tls : public streamer {
public:
    /// Delivers the next `count` bytes of the connection, and raises when it ends before them.
    tls(framed_connection* connection, std::uint32_t count) : m_comm(connection), m_remaining(count) {}

    unsigned read(byte_span buffer) override {
        const std::uint32_t count = std::min<std::uint32_t>(length_of(buffer), m_remaining);
        m_remaining -= count;
        return m_comm->receive_data(buffer, count);
    }

    [[nodiscard]] bool eof() const override { return m_remaining == 0; }

private:
    framed_connection* m_comm;
    std::uint32_t m_remaining;
};

}  // namespace zelt::stream
