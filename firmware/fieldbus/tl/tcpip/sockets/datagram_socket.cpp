/*
 * Passes datagrams between lwIP's UDP callbacks and tasks that block in receive. onDatagram runs
 * inside the stack, queues a private copy and wakes the readers; receive takes the oldest entry,
 * or sleeps on mReadable with the stack lock released. Ending the socket empties the queue, so
 * sleeping readers find the end reason instead of data.
 */
#include "fieldbus/tl/tcpip/sockets/datagram_socket.h"

#include <cerrno>
#include <new>
#include <utility>

namespace fieldbus::tl::tcpip::sockets {
namespace {

constexpr std::size_t kQueueSize = 16;

}  // namespace

DatagramSocket::DatagramSocket() : mQueue(kQueueSize), mPcb(udp_new()) {
    if (mPcb == nullptr) {
        throw std::bad_alloc();
    }
    udp_recv(mPcb, onDatagram, this);
}

int DatagramSocket::bind(Endpoint local) {
    const ip_addr_t address{local.address};
    return resultOf(udp_bind(mPcb, &address, local.port));
}

int DatagramSocket::setOption(Level level, int option, int value) {
    return setSocketOption(mPcb->so_options, level, option, value);
}

int DatagramSocket::send(cc::ByteView datagram, Endpoint destination) {
    // A payload above 65535 bytes gets no buffer either, and so also ends in -ENOBUFS.
    const port::StackBuffer buffer = port::datagramOf(datagram);
    if (!buffer) {
        return -ENOBUFS;
    }
    const ip_addr_t address{destination.address};
    const int result = resultOf(udp_sendto(mPcb, buffer.get(), &address, destination.port));
    return result == 0 ? static_cast<int>(datagram.size()) : result;
}

int DatagramSocket::receive(cc::ByteSpan buffer, Endpoint* sender) {
    // Another reader may have emptied the queue before this one has the lock again, so each
    // wake-up looks anew.
    while (mQueue.empty()) {
        if (endReason() != 0) {
            return -endReason();
        }
        mReadable.wait();
    }
    const Datagram datagram = std::move(mQueue.front());
    mQueue.pop_front();
    if (sender != nullptr) {
        *sender = datagram.sender;
    }
    // The copy is a single piece, so len covers the whole datagram. What does not fit is lost: 100
    // bytes read into a buffer of 60 answer 60.
    const std::size_t size = std::min<std::size_t>(buffer.size(), datagram.payload->len);
    std::copy_n(static_cast<const std::uint8_t*>(datagram.payload->payload), size, buffer.begin());
    return static_cast<int>(size);
}

void DatagramSocket::onDatagram(void* socket, udp_pcb* /*pcb*/, pbuf* buffer, const ip_addr_t* sender,
                                u16_t senderPort) {
    auto& self = *static_cast<DatagramSocket*>(socket);
    // lwIP hands the buffer over to the callback, which must free it on every path.
    const port::StackBuffer received(buffer);
    // The check for a full queue matters, as push_back on a full circular buffer would overwrite
    // the oldest datagram.
    if (port::StackBuffer copy = self.mQueue.full() ? nullptr : port::flatCopyOf(*received)) {
        self.mQueue.push_back({std::move(copy), {sender->addr, senderPort}});
        self.mReadable.notifyAll();
    }
}

void DatagramSocket::release() {
    mQueue.clear();
    if (mPcb != nullptr) {
        // Runs again from the destructor after end, when mPcb is already null.
        udp_remove(std::exchange(mPcb, nullptr));
    }
}

}  // namespace fieldbus::tl::tcpip::sockets
