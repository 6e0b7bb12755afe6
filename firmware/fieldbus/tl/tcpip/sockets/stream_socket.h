// One end of a TCP connection.
#pragma once

#include <lwip/tcp.h>

#include "fieldbus/tl/tcpip/sockets/receive_window.h"
#include "fieldbus/tl/tcpip/sockets/socket.h"

namespace fieldbus::tl::tcpip::sockets {

class StreamSocket final : public Socket {
public:
    StreamSocket() = default;
    // Takes over a connection that a listener has accepted, unless it throws.
    explicit StreamSocket(tcp_pcb& accepted);
    ~StreamSocket() override { release(); }

    int bind(Endpoint local) override;
    int setOption(Level level, int option, int value) override;
    int connect(Endpoint peer);
    // A zero time-out waits without end; one that runs out resets the connection.
    int send(cc::ByteView data, std::chrono::milliseconds timeout);
    // A zero time-out waits without end.
    int receive(cc::ByteSpan buffer, std::chrono::milliseconds timeout);
    int awaitDelivery(std::chrono::milliseconds timeout);

    // Gives up the socket's control block, turned into a listening one.
    int startListening(tcp_pcb*& listener);

    [[nodiscard]] Endpoint peer() const { return mPeer; }

private:
    enum class State { Idle, Connecting, Connected };

    static err_t onConnected(void* socket, tcp_pcb* pcb, err_t error);
    static err_t onReceived(void* socket, tcp_pcb* pcb, pbuf* chain, err_t error);
    static err_t onSent(void* socket, tcp_pcb* pcb, u16_t size);
    static err_t onPoll(void* socket, tcp_pcb* pcb);
    static void onLost(void* socket, err_t error);

    tcp_pcb& controlBlock();
    void attach(tcp_pcb& pcb);
    void release() override;
    // Resets the connection; later transfers fail with ECONNRESET.
    void abort();
    // 0 while data can flow.
    [[nodiscard]] int connectionError() const;

    ReceiveWindow mReceived;
    Condition mWritable;
    tcp_pcb* mPcb = nullptr;  // Made when first needed; lwIP frees it when the connection is lost.
    State mState = State::Idle;
    Endpoint mPeer;
    bool mPeerHasClosed = false;
    int mLossResult = 0;
};

}  // namespace fieldbus::tl::tcpip::sockets
