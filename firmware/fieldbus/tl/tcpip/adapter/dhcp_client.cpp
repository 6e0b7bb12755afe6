#include "fieldbus/tl/tcpip/adapter/dhcp_client.h"

#include <algorithm>

#include <lwip/prot/dhcp.h>

#include "fieldbus/tl/tcpip/port/text_hooks.h"

namespace fieldbus::tl::tcpip::adapter {
namespace {

constexpr std::uint8_t kOptionDomain = 15;
constexpr std::uint8_t kOptionFqdn = 81;
constexpr std::size_t kFqdnFieldsSize = 3;

// lwIP asks for the mask, the router and the broadcast address.
constexpr std::array<std::uint8_t, 6> kFurtherRequests{DHCP_OPTION_DNS_SERVER, DHCP_OPTION_NTP, DHCP_OPTION_HOSTNAME,
                                                       kOptionDomain,          kOptionFqdn,     DHCP_OPTION_SERVER_ID};

// The length byte of the request list, which lwIP writes last; null in a message that has none.
std::uint8_t* findRequestListLength(cc::ByteSpan options) {
    cc::ByteReader reader(options);
    while (reader.ok() && reader.remaining() != 0) {
        const std::uint8_t option = reader.u8();
        const std::size_t lengthAt = reader.position();
        reader.skip(reader.u8());
        if (option == DHCP_OPTION_PARAMETER_REQUEST_LIST && reader.remaining() == 0) {
            return &options[lengthAt];
        }
    }
    return nullptr;
}

void appendText(cc::ByteWriter& writer, std::uint8_t option, const std::string& text) {
    if (!text.empty()) {
        writer.u8(option).u8(static_cast<std::uint8_t>(text.size())).bytes(cc::asBytes(text));
    }
}

std::array<std::uint32_t, 2> twoAddresses(cc::ByteView value) {
    cc::ByteReader reader(value);
    return {reader.le<std::uint32_t>(), reader.le<std::uint32_t>()};
}

template <typename Text>
void assignText(Text& text, cc::ByteView value) {
    text.assign(value.begin(), std::find(value.begin(), value.end(), 0));
}

}  // namespace

bool DhcpClient::start() {
    if (!isRunning()) {
        dhcp_set_struct(&mInterface, &mState);
    }
    return dhcp_start(&mInterface) == ERR_OK;
}

void DhcpClient::stop() {
    dhcp_release_and_stop(&mInterface);
    dhcp_remove_struct(&mInterface);
}

void DhcpClient::renew() {
    if (dhcp_supplied_address(&mInterface) != 0) {
        dhcp_renew(&mInterface);
    }
}

// lwIP declines only when its ARP check of a new lease is answered, so that is what it is told.
void DhcpClient::decline() {
    if (dhcp_supplied_address(&mInterface) != 0) {
        mState.state = DHCP_STATE_CHECKING;
        netif_set_addr(&mInterface, nullptr, nullptr, nullptr);
        dhcp_arp_reply(&mInterface, &mState.offered_ip_addr);
    }
}

std::string DhcpClient::leasedHostName() const {
    return {mLease.hostName.begin(), mLease.hostName.end()};
}

void DhcpClient::describeLease(ActualParameters& parameters) const {
    if (dhcp_supplied_address(&mInterface) == 0) {
        return;
    }
    parameters.gateway = mState.offered_gw_addr.addr;
    parameters.dnsServer1 = mLease.dnsServers[0];
    parameters.dnsServer2 = mLease.dnsServers[1];
    parameters.ntpServers = mLease.ntpServers;
    parameters.fqdn = fqdn();
    parameters.dhcpServer = mState.server_ip_addr.addr;
}

std::string DhcpClient::fqdn() const {
    if (!mLease.fqdn.empty()) {
        return {mLease.fqdn.begin(), mLease.fqdn.end()};
    }
    std::string name = mLease.hostName.empty() ? mHostName : leasedHostName();
    const std::string domain =
        mLease.domain.empty() ? mDomain : std::string(mLease.domain.begin(), mLease.domain.end());
    if (domain.empty()) {
        return name;
    }
    std::array<char, kMaxText + 1> host{};
    std::array<char, kMaxText + 1> ownDomain{};
    port::splitFQDN(name.data(), name.size(), host.data(), ownDomain.data());
    return host.data() + ('.' + domain);
}

std::size_t DhcpClient::appendOptions(cc::ByteSpan options, std::size_t length, std::uint8_t messageType) {
    if (messageType == DHCP_DISCOVER) {
        mLease = {};
    }
    cc::ByteWriter writer(options);
    writer.seek(length);
    if (std::uint8_t* const requests = findRequestListLength(options.first(length))) {
        *requests = static_cast<std::uint8_t>(*requests + kFurtherRequests.size());
        writer.bytes(kFurtherRequests);
        appendText(writer, DHCP_OPTION_HOSTNAME, mHostName);
    }
    if (messageType == DHCP_DECLINE) {
        // lwIP leaves it out, and servers then ignore the message.
        writer.u8(DHCP_OPTION_SERVER_ID).u8(sizeof mState.server_ip_addr.addr).le(mState.server_ip_addr.addr);
    }
    appendText(writer, DHCP_OPTION_CLIENT_ID, mClientId);
    return writer.position();
}

void DhcpClient::noteOption(std::uint8_t option, cc::ByteView value) {
    switch (option) {
        case DHCP_OPTION_DNS_SERVER: mLease.dnsServers = twoAddresses(value); break;
        case DHCP_OPTION_NTP: mLease.ntpServers = twoAddresses(value); break;
        case DHCP_OPTION_HOSTNAME: assignText(mLease.hostName, value); break;
        case kOptionDomain: assignText(mLease.domain, value); break;
        case kOptionFqdn: assignText(mLease.fqdn, value.subspan(std::min(value.size(), kFqdnFieldsSize))); break;
        default: break;
    }
}

}  // namespace fieldbus::tl::tcpip::adapter
