// Puts an mDNS responder on one lwIP interface. Needs the stack lock.
#pragma once

#include <memory>

#include <lwip/udp.h>

#include "fieldbus/tl/tcpip/mdns/responder.h"

namespace fieldbus::tl::tcpip::adapter {

class MdnsBinding {
public:
    // Joins the group. Throws std::runtime_error when the stack has no room for that.
    MdnsBinding(netif& interface, mdns::Directory& directory, const std::string& interfaceName);
    // Says goodbye and leaves the group.
    ~MdnsBinding();

    // Lets the responder start over with the interface's address, or wait for one.
    void followAddress();

    [[nodiscard]] mdns::Responder& responder() { return mResponder; }

private:
    void receive(const pbuf& datagram, Endpoint sender);
    void send(cc::ByteView message, Endpoint destination);

    netif& mInterface;
    std::unique_ptr<udp_pcb, decltype(&udp_remove)> mPcb;
    mdns::Responder mResponder;
};

}  // namespace fieldbus::tl::tcpip::adapter
