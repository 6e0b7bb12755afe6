// The TCP/IP stack as the rest of the program sees it, apart from its sockets. Any task may call it.
#pragma once

#include <functional>
#include <string>

#include "cal/cpudriver/exit_handler.h"
#include "fieldbus/tl/tcpip/adapter/network_adapter.h"
#include "fieldbus/tl/tcpip/mdns/directory.h"

namespace fieldbus::tl::tcpip::adapter {

enum class MdnsAddress { Own = 0, LinkLocal = 1 };

// An `index` is what registerNetworkInterface gave; operations that have a result refuse any other with false.
class ITcpipStack {
public:
    virtual ~ITcpipStack() = default;

    // Starts the stack, and shows each global packet pool to the visitor, which may be empty. False when its task
    // cannot be started, or another adapter has started it.
    [[nodiscard]] virtual bool init(const std::string& hostName, std::function<void(void*)> poolVisitor) = 0;
    // Removes all interfaces and services, ends all connections and fails every open socket. `init` may follow.
    virtual bool deinit() = 0;

    // These three answer false for a text of more than 255 characters.
    virtual bool setHostName(const std::string& name) = 0;
    virtual bool setDhcpClientId(int index, const std::string& identifier) = 0;
    virtual bool setDomainName(int index, const std::string& name) = 0;

    [[nodiscard]] virtual int registerNetworkInterface() = 0;
    // False, with errno and a log line, when the stack is stopped, the interface or its MAC address is in it already,
    // it has no way to get an address, or its gateway is on another network.
    [[nodiscard]] virtual bool startNetworkInterface(int index, INetworkAdapter* driver,
                                                     const RequestedParameters& parameters) = 0;
    // Throws std::runtime_error when the interface is not started.
    virtual void stopNetworkInterface(int index) = 0;

    // Makes the interface a member of the IPv4 group, which it reports, and again at each new address and whenever a
    // router asks, until it is stopped. False when it is not started or has no room for more groups.
    [[nodiscard]] virtual bool joinIpv4Group(int index, std::uint32_t group) = 0;
    virtual int clearIpAddress(int index) = 0;
    virtual void restartAutoIp(int index) = 0;
    // These two set errno to EMFILE when the interface does not use DHCP.
    virtual void declineDhcpAddress(int index) = 0;
    // Takes over the lease's host name and renews the lease, or else starts the client afresh.
    virtual void dhcpRefresh(int index, bool adoptHostName) = 0;

    // Makes the interface answer mDNS whenever it has an address.
    virtual bool startMdns(int index, MdnsAddress which, const RequestedParameters& parameters) = 0;
    // A handle for the service, or null as mdns::Directory::add describes.
    [[nodiscard]] virtual void* mdnsStart(cc::ByteView txt, const std::string& instance, const std::string& serviceType,
                                          int port) = 0;
    // The callback runs under the stack lock, whenever the service's TXT record is needed.
    virtual void mdnsRegisterCallback(void* handle, mdns::TxtCallback callback) = 0;
    virtual void mdnsStop(void* handle) = 0;

    // Queues a received frame and empties `packet`, unless the frame is too short to be one. False when the stack
    // cannot take it. The caller holds the lock.
    [[nodiscard]] virtual bool processPacket(int index, ll::netpkt::NetPktPtr& packet) = 0;

    // The stack's recursive lock. No socket may be used while it is held.
    virtual void lock() = 0;
    virtual void unlock() = 0;

    // Takes no lock, so that the fatal stop can call it.
    virtual void printBufferStatistics(cal::cpudriver::ExitHandler::ExitInfoPrinter& printer) = 0;
};

}  // namespace fieldbus::tl::tcpip::adapter
