#include "fieldbus/tl/tcpip/adapter/stack_interface.h"

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <utility>

#include <lwip/etharp.h>
#include <lwip/igmp.h>
#include <lwip/ip4_frag.h>
#include <lwip/prot/dhcp.h>
#include <netif/ethernet.h>

#include "fieldbus/ll/netpkt/global_pools.h"
#include "fieldbus/tl/tcpip/adapter/received_buffer.h"
#include "fieldbus/tl/tcpip/link_local.h"
#include "fieldbus/tl/tcpip/port/clock_hooks.h"
#include "fieldbus/tl/tcpip/port/log_hooks.h"

namespace fieldbus::tl::tcpip::adapter {
namespace {

constexpr std::size_t kInputQueueSize = 64;

bool hasStaticAddress(const RequestedParameters& parameters) {
    return parameters.ipAddress != 0 &&
           (parameters.ipv4Mode == Ipv4Mode::Static || parameters.ipv4Mode == Ipv4Mode::StaticWithoutRoute);
}

bool wantsLinkLocal(const RequestedParameters& parameters) {
    return parameters.autoIp || parameters.autoIpPreset;
}

// Fragments that wait for the rest of their datagram can only be made to expire.
void dropFragments() {
    for (int age = 0; age <= IP_REASS_MAXAGE; ++age) {
        ip_reass_tmr();
    }
}

ll::netpkt::NetPktPtr copyToPacket(const pbuf* frame) {
    if (frame == nullptr) {
        throw std::runtime_error("Trying to transmit empty packet");
    }
    if (frame->tot_len < cal::eth::kHeaderSize) {
        throw std::invalid_argument("Invalid buffer for transmit");
    }
    ll::netpkt::NetPktPtr packet = ll::netpkt::globalPools().allocate(frame->tot_len);
    if (packet) {
        packet->setFrame({packet->data, pbuf_copy_partial(frame, packet->data, frame->tot_len, 0)});
    }
    return packet;
}

// Runs a callback of the stack, whose body answers whether it succeeded.
template <typename Body>
err_t serve(netif* interface, Body body) {
    return port::shielded<err_t>(ERR_IF, [&] {
        if (interface == nullptr) {
            throw std::invalid_argument("No Network interface found");
        }
        StackInterface& self = StackInterface::of(*interface);
        return self.isStarted() && body(self) ? ERR_OK : ERR_IF;
    });
}

}  // namespace

StackInterface::StackInterface(mdns::Directory& directory)
    : mDirectory(directory), mDhcp(mNetif, directory.hostName), mInput(kInputQueueSize) {}

int StackInterface::start(INetworkAdapter& driver, const RequestedParameters& parameters) {
    const bool isStatic = hasStaticAddress(parameters);
    if (isStarted() || !(isStatic || parameters.ipv4Mode == Ipv4Mode::Dhcp || wantsLinkLocal(parameters))) {
        return EINVAL;
    }
    mParameters = parameters;
    mDriver = &driver;
    mNetif = {};

    const ip4_addr_t address{isStatic ? parameters.ipAddress : 0};
    const ip4_addr_t mask{isStatic ? parameters.netMask : 0};
    if (netif_add(&mNetif, &address, &mask, nullptr, this, niOpen, ethernet_input) == nullptr) {
        mDriver = nullptr;
        return EINVAL;
    }
    netif_set_default(&mNetif);
    netif_set_status_callback(&mNetif, niReport);
    netif_set_up(&mNetif);
    if (!startAddressing()) {
        stop();
        return EMFILE;
    }
    return 0;
}

bool StackInterface::startAddressing() {
    autoip_set_struct(&mNetif, &mLinkLocal);
    if (wantsLinkLocal(mParameters) && !hasStaticAddress(mParameters)) {
        restartLinkLocal();
    }
    return mParameters.ipv4Mode != Ipv4Mode::Dhcp || mDhcp.start();
}

void StackInterface::stop() {
    mInput.clear();
    mMdns.reset();
    leaveGroups();
    mDhcp.stop();
    clearAddress();
    netif_remove(&mNetif);
    dropFragments();
    mDriver = nullptr;
}

bool StackInterface::setGateway(std::uint32_t gateway) {
    const ip4_addr_t address{gateway};
    if (!ip4_addr_netcmp(&address, &mNetif.ip_addr, &mNetif.netmask)) {
        return false;
    }
    netif_set_gw(&mNetif, &address);
    return true;
}

void StackInterface::clearAddress() {
    autoip_stop(&mNetif);
    netif_set_addr(&mNetif, nullptr, nullptr, nullptr);
}

// lwIP asks linkLocalSeed for each address that it tries; only a preset one takes the place of the first.
void StackInterface::restartLinkLocal() {
    autoip_start(&mNetif);
    if (mParameters.autoIpPreset && isLinkLocalHost(mParameters.autoIpAddress)) {
        mLinkLocal.llipaddr.addr = mParameters.autoIpAddress;
    }
}

bool StackInterface::joinGroup(std::uint32_t group) {
    const ip4_addr_t address{group};
    return igmp_joingroup_netif(&mNetif, &address) == ERR_OK;
}

// A switch that listens to IGMP would go on forwarding a group's traffic here until the membership timed out. Leaving
// needs the address, so it comes before the address goes. The first group is lwIP's own all-systems group.
void StackInterface::leaveGroups() {
    igmp_group* const allSystems = netif_igmp_data(&mNetif);
    for (igmp_group* group = allSystems != nullptr ? allSystems->next : nullptr; group != nullptr;) {
        const ip4_addr_t address = group->group_address;
        igmp_group* const next = group->next;
        for (u8_t uses = group->use; uses > 0; --uses) {
            igmp_leavegroup_netif(&mNetif, &address);
        }
        group = next;
    }
}

void StackInterface::startMdns() {
    if (!mMdns) {
        mMdns.emplace(mNetif, mDirectory, mParameters.interfaceName);
    }
}

bool StackInterface::enqueue(ll::netpkt::NetPktPtr& packet) {
    port::StackBuffer frame(mInput.full() ? nullptr : wrapReceivedPacket(packet));
    if (!frame) {
        return false;
    }
    mInput.push_back(std::move(frame));
    return true;
}

void StackInterface::poll() {
    for (; !mInput.empty(); mInput.pop_front()) {
        ethernet_input(mInput.front().release(), &mNetif);
    }
    if (mMdns) {
        mMdns->responder().poll(port::now());
    }
}

err_t StackInterface::niOpen(netif* interface) {
    return serve(interface, [&](const StackInterface& self) {
        const cal::eth::eth_addr& mac = self.mParameters.macAddress;
        std::copy(mac.begin(), mac.end(), interface->hwaddr);
        interface->hwaddr_len = sizeof mac;
        interface->mtu = cal::eth::kMaxPayload;
        interface->flags =
            NETIF_FLAG_BROADCAST | NETIF_FLAG_ETHARP | NETIF_FLAG_ETHERNET | NETIF_FLAG_IGMP | NETIF_FLAG_LINK_UP;
        interface->output = etharp_output;
        interface->linkoutput = niTransmit;
        interface->igmp_mac_filter = niIoctl;
        return true;
    });
}

// The frame is copied: the link gives a buffer back only at the next transmission, and until then lwIP would not
// retransmit a segment that it has lent out.
err_t StackInterface::niTransmit(netif* interface, pbuf* frame) {
    return serve(interface, [&](StackInterface& self) {
        ll::netpkt::NetPktPtr packet = copyToPacket(frame);
        return packet && self.mDriver->transmit(std::move(packet));
    });
}

err_t StackInterface::niIoctl(netif* interface, const ip4_addr_t* group, netif_mac_filter_action action) {
    const auto control = action == NETIF_ADD_MAC_FILTER ? NetworkInterfaceControl::JoinIpv4Group
                                                        : NetworkInterfaceControl::LeaveIpv4Group;
    return serve(interface,
                 [&](StackInterface& self) { return self.mDriver->interfaceControl(control, &group->addr) == 0; });
}

void StackInterface::niReport(netif* interface) {
    serve(interface, [](StackInterface& self) {
        self.reportAddressChange();
        return true;
    });
}

void StackInterface::reportAddressChange() {
    if (std::exchange(mReportedAddress, mNetif.ip_addr).addr == mNetif.ip_addr.addr) {
        return;
    }
    if (mMdns) {
        mMdns->followAddress();
    }
    if (ip4_addr_isany_val(mNetif.ip_addr)) {
        mDriver->updateNetworkInterfaceEvents(
            mReportedLinkLocal ? NetworkInterfaceEvents::AutoIpDown : NetworkInterfaceEvents::Down, {});
        return;
    }
    mReportedLinkLocal = autoip_supplied_address(&mNetif) != 0 && mLinkLocal.llipaddr.addr == mNetif.ip_addr.addr;
    if (!mReportedLinkLocal) {
        // Probing that is still going on would end by replacing this address.
        mLinkLocal = {};
    }
    mDriver->updateNetworkInterfaceEvents(
        mReportedLinkLocal ? NetworkInterfaceEvents::AutoIpUp : NetworkInterfaceEvents::Up, actualParameters());
}

ActualParameters StackInterface::actualParameters() const {
    ActualParameters actual;
    actual.ipAddress = mNetif.ip_addr.addr;
    actual.netMask = mNetif.netmask.addr;
    actual.autoIpAddress = mReportedLinkLocal ? actual.ipAddress : 0;
    actual.presetAddress = mParameters.autoIpPreset ? mParameters.autoIpAddress : 0;
    if (hasStaticAddress(mParameters)) {
        actual.dnsServer1 = mParameters.dnsServer1;
        actual.dnsServer2 = mParameters.dnsServer2;
    }
    mDhcp.describeLease(actual);
    return actual;
}

// lwIP tries the seed plus the number of addresses it has given up, in host order, so the seed is set back by that.
extern "C" std::uint32_t linkLocalSeed(const netif* interface) {
    const autoip* const client = netif_autoip_data(interface);
    const std::uint32_t attempt = client == nullptr ? 0 : client->tried_llipaddr;
    cal::eth::eth_addr mac{};
    std::copy_n(interface->hwaddr, mac.size(), mac.begin());
    return lwip_htonl(lwip_ntohl(linkLocalCandidate(mac, attempt)) - attempt);
}

extern "C" void appendDhcpOptions(netif* interface, std::uint8_t* options, std::uint8_t messageType,
                                  std::uint16_t* length) {
    DhcpClient& client = StackInterface::of(*interface).dhcpClient();
    *length = static_cast<std::uint16_t>(client.appendOptions({options, DHCP_OPTIONS_LEN}, *length, messageType));
}

extern "C" void parseDhcpOption(netif* interface, std::uint8_t messageType, std::uint8_t option, std::uint8_t length,
                                pbuf* buffer, std::uint16_t offset) {
    // Another server's offer says nothing about the lease. The type is 0 while its own option has not been seen.
    std::array<std::uint8_t, UINT8_MAX> value{};
    if (interface != nullptr && messageType != DHCP_OFFER) {
        const std::size_t copied = pbuf_copy_partial(buffer, value.data(), length, offset);
        StackInterface::of(*interface).dhcpClient().noteOption(option, {value.data(), copied});
    }
}

}  // namespace fieldbus::tl::tcpip::adapter
