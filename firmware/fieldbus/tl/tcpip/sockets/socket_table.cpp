/*
 * Maps small numbers to shared sockets. An ended socket keeps its slot, and calls on it can still
 * learn why it ended, until remove empties the slot.
 */
#include "fieldbus/tl/tcpip/sockets/socket_table.h"

#include <algorithm>
#include <cerrno>
#include <utility>

#include "fieldbus/tl/tcpip/sockets/socket.h"

namespace fieldbus::tl::tcpip::sockets {

void SocketTable::disable() {
    mEnabled = false;
    for (const auto& socket : mSockets) {
        if (socket) {
            socket->end(ENETDOWN);
        }
    }
}

int SocketTable::add(std::shared_ptr<Socket> socket) {
    const auto slot = std::find(mSockets.begin(), mSockets.end(), nullptr);
    if (slot == mSockets.end()) {
        return -EMFILE;
    }
    *slot = std::move(socket);
    // The lowest free number is used again at once; numbers run from 1 to 50.
    return kFirstDescriptor + static_cast<int>(slot - mSockets.begin());
}

// The number is not checked. Pass only one that find has answered under the same hold of the lock.
void SocketTable::replace(int descriptor, std::shared_ptr<Socket> socket) {
    mSockets[descriptor - kFirstDescriptor] = std::move(socket);
}

bool SocketTable::remove(int descriptor) {
    // This reference keeps the socket alive while its slot is cleared; a call still waiting on it
    // holds its own.
    const std::shared_ptr<Socket> socket = find(descriptor);
    if (socket) {
        socket->end(EBADF);
        replace(descriptor, nullptr);
    }
    return socket != nullptr;
}

std::shared_ptr<Socket> SocketTable::find(int descriptor) const {
    const bool exists = descriptor >= kFirstDescriptor && descriptor < kFirstDescriptor + static_cast<int>(kSize);
    return exists ? mSockets[descriptor - kFirstDescriptor] : nullptr;
}

// Counts ended sockets too, as long as they are not closed.
unsigned SocketTable::inUse() const {
    return kSize - static_cast<unsigned>(std::count(mSockets.begin(), mSockets.end(), nullptr));
}

SocketTable& socketTable() {
    // Made on first use and never destroyed, so no destructor at exit touches the sockets.
    static SocketTable& table = *new SocketTable;
    return table;
}

}  // namespace fieldbus::tl::tcpip::sockets
