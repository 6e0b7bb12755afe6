// The DHCP client against a real server. It prints what it is told, for the pytest file to compare.
#include <cstdio>

#include "cal/kernel/os.h"
#include "fieldbus/tl/tcpip/facade/tcpip_stack.h"
#include "tests/support/test_log.h"
#include "tests/target/support/target_test.h"

namespace {

using namespace fieldbus::tl::tcpip;
using adapter::NetworkInterfaceEvents;

// Stands between the stack and the real interface, to see the events.
struct Listener final : adapter::INetworkAdapter {
    explicit Listener(NetworkInterface::NetworkInterfaceRaw& real) : interface(real) {}

    bool transmit(fieldbus::ll::netpkt::NetPktPtr packet) override { return interface.transmit(std::move(packet)); }

    int interfaceControl(adapter::NetworkInterfaceControl control, const void* argument) override {
        return interface.interfaceControl(control, argument);
    }

    void updateNetworkInterfaceEvents(NetworkInterfaceEvents event, const adapter::ActualParameters& now) override {
        actual = now;
        isUp = event == NetworkInterfaceEvents::Up;
    }

    void awaitAndPrintLease() {
        for (; !isUp; threadSleep(1)) {
            interface.processReceived();
        }
        std::printf("lease:");
        for (const std::uint32_t address : {actual.ipAddress, actual.netMask, actual.gateway, actual.dhcpServer,
                                            actual.dnsServer1, actual.dnsServer2, actual.ntpServers[0]}) {
            std::printf(" %s", fieldbus::common::util::FieldbusUtil::toIpString(address).c_str());
        }
        std::printf(" %s\n", actual.fqdn.c_str());
    }

    NetworkInterface::NetworkInterfaceRaw& interface;
    adapter::ActualParameters actual;
    std::atomic<bool> isUp = false;
};

}  // namespace

TARGET_TEST(GetsALeaseAndAnotherAfterDecliningIt) {
    test::Log log;
    facade::TcpIpStack stack("X0", log.syslog().getLogger());
    Listener listener(stack.networkInterface());
    CHECK(stack.networkInterface().openLink({0x02, 0, 0, 0, 1, 2}));

    adapter::RequestedParameters parameters = stack.networkInterface().parameters();
    parameters.ipv4Mode = adapter::Ipv4Mode::Dhcp;
    parameters.dhcpClientId = "seventh-card";
    CHECK(stack.adapter().init("card", {}) && stack.adapter().startNetworkInterface(0, &listener, parameters));
    listener.awaitAndPrintLease();

    stack.adapter().declineDhcpAddress(0);
    CHECK(!listener.isUp);
    listener.awaitAndPrintLease();
    stack.stop();
}
