#include "fieldbus/tl/tcpip/sockets/stream_socket.h"

#include <algorithm>
#include <cerrno>
#include <new>
#include <utility>

#include <lwip/priv/tcp_priv.h>

#include "fieldbus/tl/tcpip/port/clock_hooks.h"

namespace fieldbus::tl::tcpip::sockets {
namespace {

constexpr u8_t kPollEverySlowTick = 1;
constexpr u32_t kMillisecondsPerSecond = 1000;

StreamSocket& self(void* socket) {
    return *static_cast<StreamSocket*>(socket);
}

// A peer that holds back its last small segment until the others are acknowledged would wait for the delayed
// acknowledgement, while the reader waits for that segment.
void acknowledgeNow(tcp_pcb& pcb) {
    if (tcp_is_flag_set(&pcb, TF_ACK_DELAY)) {
        tcp_ack_now(&pcb);
        tcp_output(&pcb);
    }
}

}  // namespace

StreamSocket::StreamSocket(tcp_pcb& accepted)
    : mState(State::Connected), mPeer{accepted.remote_ip.addr, accepted.remote_port} {
    attach(accepted);
}

int StreamSocket::bind(Endpoint local) {
    const ip_addr_t address{local.address};
    return mState == State::Idle ? resultOf(tcp_bind(&controlBlock(), &address, local.port)) : -EINVAL;
}

int StreamSocket::setOption(Level level, int option, int value) {
    if (mState == State::Connected && mPcb == nullptr) {
        // The connection is lost already, which the next transfer will report.
        return 0;
    }
    tcp_pcb& pcb = controlBlock();
    if (level == Level::Socket) {
        return setSocketOption(pcb.so_options, level, option, value);
    }
    if (value <= 0) {
        return -EINVAL;
    }
    switch (option) {
        case kKeepAliveProbes: pcb.keep_cnt = value; return 0;
        case kKeepAliveIdleSeconds: pcb.keep_idle = value * kMillisecondsPerSecond; return 0;
        case kKeepAliveIntervalSeconds: pcb.keep_intvl = value * kMillisecondsPerSecond; return 0;
        default: return -ENOPROTOOPT;
    }
}

int StreamSocket::connect(Endpoint peer) {
    if (mState != State::Idle) {
        return -EISCONN;
    }
    const ip_addr_t address{peer.address};
    if (const int result = resultOf(tcp_connect(&controlBlock(), &address, peer.port, onConnected)); result != 0) {
        return result;
    }
    mPeer = peer;
    mState = State::Connecting;
    while (mState == State::Connecting && mPcb != nullptr) {
        mWritable.wait();
    }
    if (mState == State::Connected) {
        return 0;
    }
    mState = State::Idle;
    const int loss = std::exchange(mLossResult, 0);
    if (endReason() != 0) {
        return -endReason();
    }
    return loss == -ECONNRESET ? -ECONNREFUSED : -ETIMEDOUT;
}

int StreamSocket::send(cc::ByteView data, std::chrono::milliseconds timeout) {
    const auto deadline = port::now() + timeout;
    for (cc::ByteView rest = data; !rest.empty();) {
        if (const int error = connectionError(); error != 0) {
            return error;
        }
        const auto size = static_cast<u16_t>(std::min<std::size_t>(rest.size(), tcp_sndbuf(mPcb)));
        const err_t result = size == 0 ? err_t{ERR_MEM} : tcp_write(mPcb, rest.data(), size, TCP_WRITE_FLAG_COPY);
        tcp_output(mPcb);
        if (result == ERR_OK) {
            rest = rest.subspan(size);
        } else if (result != ERR_MEM) {
            return -EPIPE;
        } else if (timeout.count() == 0) {
            mWritable.wait();
        } else if (const auto left = deadline - port::now(); left.count() > 0) {
            mWritable.wait(left);
        } else {
            abort();
            return -ETIMEDOUT;
        }
    }
    return static_cast<int>(data.size());
}

int StreamSocket::receive(cc::ByteSpan buffer, std::chrono::milliseconds timeout) {
    const auto deadline = port::now() + timeout;
    while (mReceived.empty() && !mPeerHasClosed) {
        if (const int error = connectionError(); error != 0) {
            return error;
        }
        acknowledgeNow(*mPcb);
        if (timeout.count() == 0) {
            mReadable.wait();
            continue;
        }
        const auto left = deadline - port::now();
        if (left.count() <= 0) {
            return -EAGAIN;
        }
        mReadable.wait(left);
    }
    const std::size_t size = mReceived.take(buffer);
    if (mPcb != nullptr) {
        tcp_recved(mPcb, static_cast<u16_t>(size));
    }
    return static_cast<int>(size);
}

int StreamSocket::awaitDelivery(std::chrono::milliseconds timeout) {
    const auto deadline = port::now() + timeout;
    while (connectionError() == 0 && (mPcb->unsent != nullptr || mPcb->unacked != nullptr)) {
        const auto left = deadline - port::now();
        if (left.count() <= 0) {
            return -ETIMEDOUT;
        }
        mWritable.wait(left);
    }
    return connectionError();
}

int StreamSocket::startListening(tcp_pcb*& listener) {
    if (mState != State::Idle) {
        return -EINVAL;
    }
    err_t error = ERR_OK;
    listener = tcp_listen_with_backlog_and_err(&controlBlock(), TCP_DEFAULT_LISTEN_BACKLOG, &error);
    if (listener != nullptr) {
        mPcb = nullptr;
    }
    return resultOf(error);
}

err_t StreamSocket::onConnected(void* socket, tcp_pcb* /*pcb*/, err_t /*error*/) {
    self(socket).mState = State::Connected;
    self(socket).mWritable.notifyAll();
    return ERR_OK;
}

err_t StreamSocket::onReceived(void* socket, tcp_pcb* /*pcb*/, pbuf* chain, err_t /*error*/) {
    if (chain == nullptr) {
        self(socket).mPeerHasClosed = true;
    } else if (self(socket).mReceived.append(*chain)) {
        pbuf_free(chain);
    } else {
        return ERR_MEM;
    }
    self(socket).mReadable.notifyAll();
    return ERR_OK;
}

err_t StreamSocket::onSent(void* socket, tcp_pcb* pcb, u16_t /*size*/) {
    return onPoll(socket, pcb);
}

// A sender that found the pools empty gets no acknowledgement to wake it.
err_t StreamSocket::onPoll(void* socket, tcp_pcb* /*pcb*/) {
    self(socket).mWritable.notifyAll();
    return ERR_OK;
}

void StreamSocket::onLost(void* socket, err_t error) {
    self(socket).mPcb = nullptr;
    self(socket).mLossResult = resultOf(error);
    self(socket).mReadable.notifyAll();
    self(socket).mWritable.notifyAll();
}

tcp_pcb& StreamSocket::controlBlock() {
    if (mPcb == nullptr) {
        tcp_pcb* const pcb = tcp_new();
        if (pcb == nullptr) {
            throw std::bad_alloc();
        }
        attach(*pcb);
    }
    return *mPcb;
}

void StreamSocket::attach(tcp_pcb& pcb) {
    mPcb = &pcb;
    tcp_nagle_disable(mPcb);
    tcp_arg(mPcb, this);
    tcp_recv(mPcb, onReceived);
    tcp_sent(mPcb, onSent);
    tcp_poll(mPcb, onPoll, kPollEverySlowTick);
    tcp_err(mPcb, onLost);
}

void StreamSocket::abort() {
    tcp_pcb* const pcb = std::exchange(mPcb, nullptr);
    tcp_err(pcb, nullptr);
    tcp_abort(pcb);
    mLossResult = -ECONNRESET;
    mReadable.notifyAll();
    mWritable.notifyAll();
}

void StreamSocket::release() {
    if (tcp_pcb* const pcb = std::exchange(mPcb, nullptr)) {
        tcp_recv(pcb, nullptr);
        tcp_sent(pcb, nullptr);
        tcp_poll(pcb, nullptr, 0);
        tcp_err(pcb, nullptr);
        if (tcp_close(pcb) != ERR_OK) {
            tcp_abort(pcb);
        }
    }
    mWritable.notifyAll();
}

int StreamSocket::connectionError() const {
    if (endReason() != 0) {
        return -endReason();
    }
    if (mState != State::Connected) {
        return -ENOTCONN;
    }
    return mLossResult;
}

}  // namespace fieldbus::tl::tcpip::sockets
