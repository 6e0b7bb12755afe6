// A packet: the description of one frame, or of one buffer of it. Packets come from a NetPktStorage, and their owning
// pointer takes them back there.
#pragma once

#include <cstdint>
#include <memory>

#include "cal/eth/eth_types.h"
#include "cc/bytes.h"

namespace fieldbus::ll::netpkt {

class NetPkt;
class NetPktStorage;

struct NetPktDeleter {
    NetPktStorage* pool = nullptr;
    std::uint32_t index = 0;

    void operator()(NetPkt* packet) const;
};

using NetPktPtr = std::unique_ptr<NetPkt, NetPktDeleter>;

class NetPkt {
public:
    virtual ~NetPkt() = default;

    // The start of the packet's own memory, or null when it only describes bytes of somebody else.
    virtual std::uint8_t* memory() = 0;

    [[nodiscard]] cc::ByteSpan bytes() const { return {data, length}; }

    // Describes the frame's bytes and reads its Ethernet header.
    void setFrame(cc::ByteSpan frame);

    std::uint8_t* data = nullptr;
    std::uint32_t length = 0;
    std::uint32_t capacity = 0;
    cal::eth::Segment segment = cal::eth::Segment::Whole;
    cal::eth::PortNumber port = cal::eth::PortNumber::Cpu;
    std::uint8_t queue = cal::eth::kNoQueue;

    std::uint16_t etherType = 0;     // Behind the VLAN tag, if any; 0 when the header is incomplete.
    std::uint16_t headerLength = 0;  // 0 when the frame is shorter than a header.
    bool vlanTagged = false;
    std::uint16_t vlanTci = 0;

    NetPktPtr next;  // The following buffer of the same frame.
};

// Its data starts on a cache line.
class NetPktWithMemory final : public NetPkt {
public:
    explicit NetPktWithMemory(std::uint32_t size);

    std::uint8_t* memory() override { return mBuffer.data(); }

private:
    cc::Bytes mBuffer;
};

class NetPktWithoutMemory final : public NetPkt {
public:
    std::uint8_t* memory() override { return nullptr; }
};

}  // namespace fieldbus::ll::netpkt
