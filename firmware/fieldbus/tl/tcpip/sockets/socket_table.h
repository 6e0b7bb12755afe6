// The numbers of the open sockets. Needs the stack lock.
#pragma once

#include <array>
#include <memory>

namespace fieldbus::tl::tcpip::sockets {

class Socket;

class SocketTable {
public:
    static constexpr unsigned kSize = 50;

    void enable() { mEnabled = true; }
    // Ends every socket. Their numbers stay taken until they are closed.
    void disable();
    [[nodiscard]] bool isEnabled() const { return mEnabled; }

    // The socket's number, or -EMFILE.
    [[nodiscard]] int add(std::shared_ptr<Socket> socket);
    void replace(int descriptor, std::shared_ptr<Socket> socket);
    // Ends the socket and frees its number. False when there is none.
    [[nodiscard]] bool remove(int descriptor);
    [[nodiscard]] std::shared_ptr<Socket> find(int descriptor) const;
    [[nodiscard]] unsigned inUse() const;

private:
    // 0 is left out, so that callers can use it for "no socket".
    static constexpr int kFirstDescriptor = 1;

    std::array<std::shared_ptr<Socket>, kSize> mSockets;
    bool mEnabled = false;
};

SocketTable& socketTable();

}  // namespace fieldbus::tl::tcpip::sockets
