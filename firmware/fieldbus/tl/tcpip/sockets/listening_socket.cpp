#include "fieldbus/tl/tcpip/sockets/listening_socket.h"

#include <algorithm>
#include <cerrno>
#include <utility>

#include <lwip/priv/tcp_priv.h>

#include "fieldbus/tl/tcpip/port/log_hooks.h"

namespace fieldbus::tl::tcpip::sockets {
namespace {

constexpr int kMaxBacklog = 16;

}  // namespace

// As is usual, one more connection than the backlog may wait.
ListeningSocket::ListeningSocket(int backlog) : mQueue(std::clamp(backlog, 0, kMaxBacklog) + 1) {}

int ListeningSocket::takeOver(StreamSocket& stream) {
    const int result = stream.startListening(mPcb);
    if (result == 0) {
        tcp_arg(mPcb, this);
        tcp_accept(mPcb, onAccepted);
    }
    return result;
}

std::shared_ptr<StreamSocket> ListeningSocket::accept() {
    while (mQueue.empty()) {
        if (endReason() != 0) {
            return nullptr;
        }
        mReadable.wait();
    }
    std::shared_ptr<StreamSocket> connection = std::move(mQueue.front());
    mQueue.pop_front();
    return connection;
}

int ListeningSocket::bind(Endpoint /*local*/) {
    return -EINVAL;
}

int ListeningSocket::setOption(Level level, int option, int value) {
    return setSocketOption(mPcb->so_options, level, option, value);
}

err_t ListeningSocket::onAccepted(void* socket, tcp_pcb* pcb, err_t /*error*/) {
    auto& self = *static_cast<ListeningSocket*>(socket);
    if (pcb == nullptr || self.mQueue.full()) {
        return ERR_MEM;
    }
    return port::shielded<err_t>(ERR_MEM, [&] {
        self.mQueue.push_back(std::make_shared<StreamSocket>(*pcb));
        self.mReadable.notifyAll();
        return ERR_OK;
    });
}

void ListeningSocket::release() {
    mQueue.clear();
    if (mPcb != nullptr) {
        tcp_close(std::exchange(mPcb, nullptr));
    }
}

}  // namespace fieldbus::tl::tcpip::sockets

// A flood of requests that are never completed would otherwise hold every handshake of the port until each times
// out after 20 s. Giving up the oldest one without a word, as a full queue of handshakes usually does, lets the port
// serve again as soon as the flood ends, and keeps the flood from taking the control blocks of other connections.
extern "C" err_t admitTcpSegment(tcp_pcb* pcb, const tcp_hdr* header) {
    if (pcb->state != LISTEN || (TCPH_FLAGS(header) & (TCP_SYN | TCP_ACK)) != TCP_SYN) {
        return ERR_OK;
    }
    const auto* listener = reinterpret_cast<const tcp_pcb_listen*>(pcb);
    if (listener->accepts_pending < listener->backlog) {
        return ERR_OK;
    }
    tcp_pcb* oldest = nullptr;
    for (tcp_pcb* candidate = tcp_active_pcbs; candidate != nullptr; candidate = candidate->next) {
        if (candidate->state == SYN_RCVD && candidate->listener == listener &&
            (oldest == nullptr || tcp_ticks - candidate->tmr > tcp_ticks - oldest->tmr)) {
            oldest = candidate;
        }
    }
    if (oldest != nullptr) {
        tcp_abandon(oldest, 0);
    }
    return ERR_OK;
}
