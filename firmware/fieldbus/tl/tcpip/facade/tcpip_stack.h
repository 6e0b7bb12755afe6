// One Ethernet interface with its TCP/IP stack and its mDNS service. It can be started again after a stop, once the
// link has been opened again.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "fieldbus/tl/tcpip/network_interface/network_interface_raw.h"

namespace fieldbus::tl::tcpip::facade {

inline constexpr std::uint16_t kServicePort = 2020;

struct Announcement {
    std::string hostName;
    std::string instanceName;
    std::vector<std::string> txtItems;  // Those that do not fit into the record are left out.
};

class TcpIpStack {
public:
    // On the board's MAC. Throws std::invalid_argument for any name but "X0".
    TcpIpStack(const std::string& interfaceName, const std::shared_ptr<cc::syslog::ILogger>& logger);
    TcpIpStack(const std::string& interfaceName, const std::shared_ptr<cc::syslog::ILogger>& logger,
               const std::shared_ptr<cal::IEthLink>& ethLink);

    // Starts the stack, registers the service and lets the interface look for a link-local address, which takes some
    // seconds. Throws std::runtime_error on failure; `stop` then undoes what was done.
    void start(const Announcement& announcement);
    // Also closes the link. Does no harm when nothing has been started.
    void stop();

    [[nodiscard]] NetworkInterface::NetworkInterfaceRaw& networkInterface() { return mNetworkInterface; }
    [[nodiscard]] adapter::ITcpipStack& adapter() { return *mAdapter; }

private:
    std::unique_ptr<adapter::ITcpipStack> mAdapter;
    NetworkInterface::NetworkInterfaceRaw mNetworkInterface;
    void* mMdnsHandle = nullptr;
};

}  // namespace fieldbus::tl::tcpip::facade
