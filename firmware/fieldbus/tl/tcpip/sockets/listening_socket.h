// A TCP socket that accepts connections. One that finds the queue full is reset.
#pragma once

#include <memory>

#include <boost/circular_buffer.hpp>

#include "fieldbus/tl/tcpip/sockets/stream_socket.h"

namespace fieldbus::tl::tcpip::sockets {

class ListeningSocket final : public Socket {
public:
    explicit ListeningSocket(int backlog);
    ~ListeningSocket() override { release(); }

    // Begins to listen on the port that the stream is bound to.
    int takeOver(StreamSocket& stream);
    // Null when the socket has ended.
    std::shared_ptr<StreamSocket> accept();

    int bind(Endpoint local) override;
    int setOption(Level level, int option, int value) override;

private:
    static err_t onAccepted(void* socket, tcp_pcb* pcb, err_t error);
    void release() override;

    boost::circular_buffer<std::shared_ptr<StreamSocket>> mQueue;
    tcp_pcb* mPcb = nullptr;
};

}  // namespace fieldbus::tl::tcpip::sockets
