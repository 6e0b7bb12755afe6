#include "recovery/ludrin_server.h"

#include <array>
#include <cerrno>
#include <optional>
#include <stdexcept>

#include "cc/syslog/drop_report.h"
#include "fieldbus/tl/tcpip/facade/tcpip_stack.h"
#include "fieldbus/tl/tcpip/sockets/sockets.h"
#include "recovery/ludrin_session.h"
#include "soc/global_timer.h"
#include "tovra/log.h"

namespace tovra {
namespace {

namespace sockets = fieldbus::tl::tcpip::sockets;
using sockets::Level;

// A service tool comes alone, but may find peers that connect and say nothing: while it waits its turn behind them,
// three connections besides it may wait to be accepted. All are turned away while a client that was answered is served.
constexpr int kBacklog = 3;
// The connections are taken at most one in this time. A client sends its first request as it connects, so that request
// is in, and the client keeps its place, before the next connection could make it give way; and a peer that connects
// again and again takes little of the board.
constexpr std::uint32_t kConnectionSpacingMs = 50;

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
    if (!client) {
        print_syncro("server accept() failed with error %d\r\n", errno);
        return false;
    }
    return configLudrinSocket(client);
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
    // A peer that connects again and again must not flood the console: the connections of a second make one line.
    cc::syslog::DropReport connections{soc::uptime};
    for (OwnedSocket client(kConnectionCloseFailure); acceptClient(listener, client); client.close()) {
        if (const std::optional<std::uint32_t> unlogged = connections.due()) {
            print_syncro("server accepted the client connection request...%s\r\n",
                         cc::syslog::DropReport::unloggedText(*unlogged).c_str());
            print_syncro("Started waiting for data...\r\n");
        }
        if (session.serve(client)) {
            print_syncro("ludrin session was established\r\n");
        }
        client.close();
        threadSleep(kConnectionSpacingMs);
    }
    if (const std::optional<std::uint32_t> unlogged = connections.ending()) {
        print_syncro("server accepted the client connection request...%s\r\n",
                     cc::syslog::DropReport::closingText(*unlogged).c_str());
    }
    if (session.hasFailed()) {
        throw std::runtime_error("ludrin listening thread failed!");
    }
    return {session.hasTimedOut(), session.hasServed()};
}

}  // namespace tovra
