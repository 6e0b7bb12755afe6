// A UDP socket. Datagrams that find its queue full are dropped.
#pragma once

#include <lwip/udp.h>
#include <boost/circular_buffer.hpp>

#include "fieldbus/tl/tcpip/port/stack_buffer.h"
#include "fieldbus/tl/tcpip/sockets/socket.h"

namespace fieldbus::tl::tcpip::sockets {

class DatagramSocket final : public Socket {
public:
    DatagramSocket();
    ~DatagramSocket() override { release(); }

    int bind(Endpoint local) override;
    int setOption(Level level, int option, int value) override;
    int send(cc::ByteView datagram, Endpoint destination);
    int receive(cc::ByteSpan buffer, Endpoint* sender);

private:
    struct Datagram {
        // Freed together with its entry, so emptying the queue needs the stack lock.
        port::StackBuffer payload;
        Endpoint sender;
    };

    // lwIP keeps this object's address as `socket` until release removes the control block, so the
    // object must never move.
    static void onDatagram(void* socket, udp_pcb* pcb, pbuf* buffer, const ip_addr_t* sender, u16_t senderPort);
    void release() override;

    boost::circular_buffer<Datagram> mQueue;
    // Null once the socket has ended; check endReason before a call that uses it.
    udp_pcb* mPcb;
};

}  // namespace fieldbus::tl::tcpip::sockets
