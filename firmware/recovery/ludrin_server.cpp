#include "recovery/ludrin_server.h"

#include <array>
#include <cerrno>
#include <stdexcept>

#include "fieldbus/tl/tcpip/facade/tcpip_stack.h"
#include "fieldbus/tl/tcpip/sockets/sockets.h"
#include "recovery/ludrin_session.h"
#include "tovra/log.h"

namespace tovra {
namespace {

namespace sockets = fieldbus::tl::tcpip::sockets;
using sockets::Level;

// A service tool comes alone: one connection more may wait to be accepted, and is turned away while one is served.
constexpr int kBacklog = 1;

struct SocketOption {
    Level level;
    int option;
    int value;
};

// A client that has vanished is given up after 45 s.
constexpr std::array<SocketOption, 4> kKeepAlive{{
    {Level::Tcp, sockets::kKeepAliveIdleSeconds, 30},
    {Level::Tcp, sockets::kKeepAliveIntervalSeconds, 5},
    {Level::Tcp, sockets::kKeepAliveProbes, 3},
    {Level::Socket, sockets::kKeepAlive, 1},
}};

// `failure` is the whole console line, a format for the errno.
[[nodiscard]] bool report(bool succeeded, const char* success, const char* failure) {
    if (succeeded) {
        print_syncro("%s\r\n", success);
    } else {
        print_syncro(failure, errno);
    }
    return succeeded;
}

[[nodiscard]] bool configLudrinSocket(const OwnedSocket& client) {
    for (const auto& [level, option, value] : kKeepAlive) {
        if (sockets::setsockopt(client.get(), level, option, value) != 0) {
            if (level == Level::Socket) {
                print_syncro("setting socket option %x (socket level) failed...\r\n", option);
            } else {
                print_syncro("setting socket option %x failed...\r\n", option);
            }
            print_syncro("configLudrinSocket() failed\r\n");
            return false;
        }
    }
    return true;
}

[[nodiscard]] bool acceptClient(const OwnedSocket& listener, OwnedSocket& client) {
    client.adopt(sockets::accept(listener.get(), nullptr));
    return report(static_cast<bool>(client), "server accepted the client connection request...",
                  "server accept() failed with error %d\r\n") &&
           configLudrinSocket(client);
}

}  // namespace

bool openLudrinSocket(OwnedSocket& listener) {
    listener.adopt(sockets::socket(sockets::Type::Stream));
    const bool listening =
        report(static_cast<bool>(listener), "Socket successfully created..",
               "socket creation failed with error %d\r\n") &&
        report(sockets::bind(listener.get(), {.port = fieldbus::tl::tcpip::facade::kServicePort}) == 0,
               "Socket successfully bound..", "socket bind failed with error %d\r\n") &&
        report(sockets::listen(listener.get(), kBacklog) == 0, "Server started listening..",
               "Listen failed with error %d\r\n");
    if (!listening) {
        listener.close();
        print_syncro("Creating ludrin socket failed\r\n");
    }
    return listening;
}

ServerOutcome processLudrinData(OwnedSocket& listener, volume_mount_status_s& mountStatus) {
    LudrinSessionTovra session(listener, mountStatus);
    for (OwnedSocket client(kConnectionCloseFailure); acceptClient(listener, client); client.close()) {
        print_syncro("Started waiting for data...\r\n");
        if (session.serve(client)) {
            print_syncro("ludrin session was established\r\n");
        }
    }
    if (session.hasFailed()) {
        throw std::runtime_error("ludrin listening thread failed!");
    }
    return {session.hasTimedOut(), session.hasServed()};
}

}  // namespace tovra
