// HS-bus frames for tests, built without the firmware's own encoders.
#pragma once

#include "cc/bytes.h"

namespace test {

template <typename... Parts>
cc::Bytes joined(const Parts&... parts) {
    cc::Bytes bytes;
    (bytes.insert(bytes.end(), parts.begin(), parts.end()), ...);
    return bytes;
}

// Of the node Uid(0, number).
inline cc::Bytes uidBytes(std::uint64_t number) {
    cc::Bytes bytes(12);
    cc::storeLe(bytes, number);
    return bytes;
}

inline cc::Bytes busFrame(std::uint32_t dstFid, std::uint32_t srcFid, std::uint32_t protocol, const cc::Bytes& payload,
                          bool connect = false) {
    cc::Bytes header(8);
    cc::ByteWriter(header)
        .le(0x7F00 | dstFid << 16)
        .le(static_cast<std::uint32_t>(payload.size()) | protocol << 8 | (connect ? 1U << 18 : 0) | srcFid << 19);
    return joined(header, payload);
}

// A management PDU that begins with its function code and a node.
inline cc::Bytes nodeFrame(std::uint32_t fid, std::uint32_t protocol, std::uint8_t code, std::uint64_t node,
                           const cc::Bytes& rest) {
    return busFrame(fid, fid, protocol, joined(cc::Bytes{code}, uidBytes(node), rest));
}

// The payloads of those frames that have this protocol.
inline std::vector<cc::Bytes> payloadsOf(const std::vector<cc::Bytes>& frames, std::uint8_t protocol) {
    std::vector<cc::Bytes> payloads;
    for (const cc::Bytes& frame : frames) {
        if (frame[5] == protocol) {
            payloads.emplace_back(frame.begin() + 8, frame.begin() + 8 + frame[4]);
        }
    }
    return payloads;
}

}  // namespace test
