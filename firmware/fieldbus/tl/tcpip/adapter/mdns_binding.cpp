#include "fieldbus/tl/tcpip/adapter/mdns_binding.h"

#include <stdexcept>

#include <lwip/igmp.h>

#include "fieldbus/tl/tcpip/port/clock_hooks.h"
#include "fieldbus/tl/tcpip/port/log_hooks.h"
#include "fieldbus/tl/tcpip/port/stack_buffer.h"

namespace fieldbus::tl::tcpip::adapter {
namespace {

constexpr ip4_addr_t kGroupAddress{mdns::kGroup.address};
constexpr std::uint8_t kTimeToLive = 255;

// What is not sent to the group could have come through a router, and is only believed from a neighbour.
bool comesFromThisLink(const netif& interface, const ip4_addr_t& sender) {
    return ip4_addr_ismulticast(ip4_current_dest_addr()) || ip4_addr_islinklocal(&sender) ||
           ip4_addr_netcmp(&sender, &interface.ip_addr, &interface.netmask);
}

}  // namespace

MdnsBinding::MdnsBinding(netif& interface, mdns::Directory& directory, const std::string& interfaceName)
    : mInterface(interface),
      mPcb(udp_new(), udp_remove),
      mResponder(directory, interfaceName, stackRandom(),
                 [this](cc::ByteView message, Endpoint destination) { send(message, destination); }) {
    if (mPcb) {
        ip_set_option(mPcb, SOF_REUSEADDR);
    }
    if (!mPcb || udp_bind(mPcb.get(), IP4_ADDR_ANY, mdns::kGroup.port) != ERR_OK ||
        igmp_joingroup_netif(&mInterface, &kGroupAddress) != ERR_OK) {
        throw std::runtime_error(interfaceName + ": cannot open the mDNS port");
    }
    udp_bind_netif(mPcb.get(), &mInterface);
    mPcb->ttl = kTimeToLive;
    udp_set_multicast_ttl(mPcb, kTimeToLive);

    const auto onDatagram = [](void* self, udp_pcb* /*pcb*/, pbuf* buffer, const ip_addr_t* sender, u16_t senderPort) {
        const port::StackBuffer datagram(buffer);
        port::shielded(false, [&] {
            static_cast<MdnsBinding*>(self)->receive(*datagram, {sender->addr, senderPort});
            return true;
        });
    };
    udp_recv(mPcb.get(), onDatagram, this);
    followAddress();
}

MdnsBinding::~MdnsBinding() {
    mResponder.withdraw(mdns::Zone::announced());
    igmp_leavegroup_netif(&mInterface, &kGroupAddress);
}

void MdnsBinding::followAddress() {
    if (const std::uint32_t address = mInterface.ip_addr.addr; address != 0) {
        mResponder.start(address, port::now());
    } else {
        mResponder.stop();
    }
}

void MdnsBinding::receive(const pbuf& datagram, Endpoint sender) {
    if (!comesFromThisLink(mInterface, {sender.address})) {
        return;
    }
    if (datagram.next == nullptr) {
        mResponder.receive(cc::bytesAt(datagram.payload, datagram.len), sender, port::now());
    } else if (const port::StackBuffer whole = port::flatCopyOf(datagram)) {
        mResponder.receive(cc::bytesAt(whole->payload, whole->len), sender, port::now());
    }
}

void MdnsBinding::send(cc::ByteView message, Endpoint destination) {
    if (const port::StackBuffer datagram = port::datagramOf(message)) {
        const ip4_addr_t address{destination.address};
        udp_sendto_if(mPcb.get(), datagram.get(), &address, destination.port, &mInterface);
    }
}

}  // namespace fieldbus::tl::tcpip::adapter
