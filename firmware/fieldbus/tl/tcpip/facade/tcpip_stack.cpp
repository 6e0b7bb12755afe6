#include "fieldbus/tl/tcpip/facade/tcpip_stack.h"

#include <stdexcept>
#include <utility>

#include <gsl/util>

#include "cal/eth/eth_link.h"
#include "fieldbus/tl/tcpip/adapter/target_adapter.h"
#include "fieldbus/tl/tcpip/port/log_hooks.h"

namespace fieldbus::tl::tcpip::facade {
namespace {

constexpr const char* kServiceType = "_ludrin._tcp";

std::shared_ptr<cal::IEthLink> makeEthLink(const std::string& interfaceName) {
    if (interfaceName != "X0") {
        throw std::invalid_argument("Unknown Ethernet Interface");
    }
    return std::make_shared<cal::EthLink>(interfaceName, cal::EthLink::Reception::Filtered);
}

cc::Bytes encodeTxt(const std::string& interfaceName, const std::vector<std::string>& items) {
    cc::Bytes record;
    const auto add = [&](const std::string& text) {
        if (text.size() <= UINT8_MAX && record.size() + 1 + text.size() < mdns::kMaxTxtSize) {
            record.push_back(static_cast<std::uint8_t>(text.size()));
            record.insert(record.end(), text.begin(), text.end());
        }
    };
    add("v=1");
    if (!interfaceName.empty()) {
        add("i=" + interfaceName);
    }
    add("t=tcp");
    add("b");
    for (const std::string& item : items) {
        add(item);
    }
    return record;
}

}  // namespace

TcpIpStack::TcpIpStack(const std::string& interfaceName, const std::shared_ptr<cc::syslog::ILogger>& logger)
    : TcpIpStack(interfaceName, logger, makeEthLink(interfaceName)) {}

TcpIpStack::TcpIpStack(const std::string& interfaceName, const std::shared_ptr<cc::syslog::ILogger>& logger,
                       const std::shared_ptr<cal::IEthLink>& ethLink)
    : mAdapter(std::make_unique<adapter::TargetAdapter>(logger)),
      mNetworkInterface(interfaceName, ethLink, std::make_unique<cal::PhyLink>(ethLink), logger, *mAdapter) {
    port::setLogger(logger);
}

void TcpIpStack::start(const Announcement& announcement) {
    if (!mAdapter->init(announcement.hostName, {})) {
        throw std::runtime_error("TcpIpStack::start -- Tcp/Ip stack initialization failed");
    }

    adapter::RequestedParameters& parameters = mNetworkInterface.parameters();
    const cc::Bytes txt = encodeTxt(parameters.interfaceName, announcement.txtItems);
    mMdnsHandle = mAdapter->mdnsStart(txt, announcement.instanceName, kServiceType, kServicePort);
    if (mMdnsHandle == nullptr) {
        throw std::runtime_error("TcpIpStack::start -- mDNS service(s) failed to start");
    }

    parameters.autoIp = true;
    parameters.ipv4Mode = adapter::Ipv4Mode::Static;
    if (!mNetworkInterface.start()) {
        throw std::runtime_error("TcpIpStack::start -- Network Interface start failed");
    }
}

void TcpIpStack::stop() {
    const auto stopStack = gsl::finally([this] {
        mAdapter->mdnsStop(std::exchange(mMdnsHandle, nullptr));
        mAdapter->deinit();
    });
    mNetworkInterface.stop();
}

}  // namespace fieldbus::tl::tcpip::facade
