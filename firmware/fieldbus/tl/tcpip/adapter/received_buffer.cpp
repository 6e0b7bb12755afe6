#include "fieldbus/tl/tcpip/adapter/received_buffer.h"

#include <new>
#include <utility>

namespace fieldbus::tl::tcpip::adapter {
namespace {

struct ReceivedBuffer : pbuf_custom {
    ll::netpkt::NetPktPtr packet;
};

void release(pbuf* buffer) {
    auto* const received = static_cast<ReceivedBuffer*>(reinterpret_cast<pbuf_custom*>(buffer));
    received->~ReceivedBuffer();
    netBufFree(received);
}

}  // namespace

pbuf* wrapReceivedPacket(ll::netpkt::NetPktPtr& packet) {
    void* const area = netBufAlloc(sizeof(ReceivedBuffer));
    if (area == nullptr) {
        return nullptr;
    }
    auto* const received = new (area) ReceivedBuffer{{{}, release}, std::move(packet)};
    const auto length = static_cast<std::uint16_t>(received->packet->length);
    return pbuf_alloced_custom(PBUF_RAW, length, PBUF_REF, received, received->packet->data, length);
}

}  // namespace fieldbus::tl::tcpip::adapter
