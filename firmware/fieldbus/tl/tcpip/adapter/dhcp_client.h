// lwIP's DHCP client on one interface, with the options that it does not know by itself. Needs the stack lock.
#pragma once

#include <array>
#include <string>

#include <lwip/dhcp.h>
#include <boost/container/static_vector.hpp>

#include "fieldbus/tl/tcpip/adapter/network_adapter.h"

namespace fieldbus::tl::tcpip::adapter {

class DhcpClient {
public:
    static constexpr std::size_t kMaxText = 255;

    DhcpClient(netif& interface, const std::string& hostName) : mInterface(interface), mHostName(hostName) {}

    void setClientId(const std::string& identifier) { mClientId = identifier; }
    void setDomain(const std::string& domain) { mDomain = domain; }

    // Also starts over when it is running.
    [[nodiscard]] bool start();
    // Gives the lease back.
    void stop();
    void renew();
    void decline();

    [[nodiscard]] bool isRunning() const { return netif_dhcp_data(&mInterface) != nullptr; }
    [[nodiscard]] std::string leasedHostName() const;
    // Fills in what the lease says, if there is one.
    void describeLease(ActualParameters& parameters) const;

    // Adds to the `length` bytes of options of a message that is about to be sent, and answers their new length.
    std::size_t appendOptions(cc::ByteSpan options, std::size_t length, std::uint8_t messageType);
    void noteOption(std::uint8_t option, cc::ByteView value);

private:
    using Text = boost::container::static_vector<char, kMaxText>;

    struct Lease {
        std::array<std::uint32_t, 2> dnsServers{};
        std::array<std::uint32_t, 2> ntpServers{};
        Text hostName;
        Text domain;
        Text fqdn;
    };

    [[nodiscard]] std::string fqdn() const;

    netif& mInterface;
    const std::string& mHostName;
    std::string mClientId;
    std::string mDomain;
    dhcp mState{};
    Lease mLease;
};

}  // namespace fieldbus::tl::tcpip::adapter
