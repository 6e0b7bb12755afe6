// One network interface inside lwIP: its addressing, its queue of received frames, and the callbacks that lead from
// the stack to the interface's driver. Needs the stack lock.
#pragma once

#include <optional>

#include <lwip/autoip.h>
#include <lwip/netif.h>
#include <boost/circular_buffer.hpp>

#include "fieldbus/tl/tcpip/adapter/dhcp_client.h"
#include "fieldbus/tl/tcpip/adapter/mdns_binding.h"
#include "fieldbus/tl/tcpip/port/stack_buffer.h"

namespace fieldbus::tl::tcpip::adapter {

class StackInterface {
public:
    explicit StackInterface(mdns::Directory& directory);
    StackInterface(const StackInterface&) = delete;
    StackInterface& operator=(const StackInterface&) = delete;

    static StackInterface& of(netif& interface) { return *static_cast<StackInterface*>(interface.state); }

    // Answers 0, or the errno of the refusal.
    [[nodiscard]] int start(INetworkAdapter& driver, const RequestedParameters& parameters);
    // Afterwards the stack holds none of the driver's packets.
    void stop();
    [[nodiscard]] bool isStarted() const { return mDriver != nullptr; }
    [[nodiscard]] const RequestedParameters& parameters() const { return mParameters; }

    // False when the gateway is on another network.
    [[nodiscard]] bool setGateway(std::uint32_t gateway);
    void clearAddress();
    void restartLinkLocal();
    // Through IGMP, so that a switch that listens to it forwards the group's traffic here.
    [[nodiscard]] bool joinGroup(std::uint32_t group);
    [[nodiscard]] DhcpClient& dhcpClient() { return mDhcp; }

    void startMdns();
    // Null until startMdns.
    [[nodiscard]] mdns::Responder* responder() { return mMdns ? &mMdns->responder() : nullptr; }

    // False when there is no room; the packet then stays the caller's.
    [[nodiscard]] bool enqueue(ll::netpkt::NetPktPtr& packet);
    void countInputError() { ++mInputErrors; }
    [[nodiscard]] std::uint32_t inputErrors() const { return mInputErrors; }
    // Feeds the queued frames to the stack and lets the responder speak.
    void poll();

private:
    static err_t niOpen(netif* interface);
    static err_t niTransmit(netif* interface, pbuf* frame);
    static err_t niIoctl(netif* interface, const ip4_addr_t* group, netif_mac_filter_action action);
    static void niReport(netif* interface);

    [[nodiscard]] bool startAddressing();
    // Every group that was joined, with an IGMP Leave where this host was the last to report it.
    void leaveGroups();
    void reportAddressChange();
    [[nodiscard]] ActualParameters actualParameters() const;

    mdns::Directory& mDirectory;
    RequestedParameters mParameters;
    INetworkAdapter* mDriver = nullptr;
    netif mNetif{};
    autoip mLinkLocal{};
    DhcpClient mDhcp;
    std::optional<MdnsBinding> mMdns;
    boost::circular_buffer<port::StackBuffer> mInput;
    std::uint32_t mInputErrors = 0;
    ip4_addr_t mReportedAddress{};
    bool mReportedLinkLocal = false;
};

}  // namespace fieldbus::tl::tcpip::adapter
