/*
 * Runs the TCP/IP stack over a simulated link and judges it from outside, by the frames it sends,
 * its sockets, errno values and log lines. A test that needs the traffic hangs a callback on the
 * link's wire, which sees the frames, decides by its result whether a frame goes on, and may
 * inject a rival's frames. The test then starts the network and sleeps while the stack works. A
 * callback that captures locals comes off the wire before they go out of scope.
 */
#include <gmock/gmock.h>

#include "cc/text.h"
#include "fieldbus/ll/netpkt/global_pools.h"
#include "fieldbus/tl/tcpip/adapter/target_adapter.h"
#include "fieldbus/tl/tcpip/sockets/sockets.h"
#include "tests/unit/support/looped_network.h"

namespace fieldbus::tl::tcpip {
namespace {

using common::util::ipv4;
using test::LoopedNetwork;
using testing::Contains;
using testing::HasSubstr;
using testing::Not;

class TcpIpStackTest : public testing::Test {
protected:
    // All frames of a start and the announcement that follows it, as one text.
    std::string trafficOfStart(const facade::Announcement& announcement) {
        std::string traffic;
        // The comma expression appends the frame and yields true, so that recording holds nothing
        // back.
        network.link->setWire([&](cc::ByteView frame) { return traffic += cc::asText(frame), true; });
        network.start(announcement);
        threadSleep(2000);
        network.link->setWire({});
        return traffic;
    }

    // Declared before the network, which is built on it and must be destroyed first.
    sim::NativeMachine machine;
    LoopedNetwork network{machine};
};

TEST_F(TcpIpStackTest, StartsAgainAndAgainWithoutKeepingAPacket) {
    for (int round = 0; round < 3; ++round) {
        // Names travel as DNS labels, each behind its length byte: 7 for "_ludrin", 5 for "local".
        EXPECT_THAT(trafficOfStart({"host", "Card", {}}), HasSubstr("\4Card\7_ludrin\4_tcp\5local"));

        // A datagram that nobody reads, and one whose later fragments never come.
        const int socket = sockets::socket(sockets::Type::Datagram);
        ASSERT_EQ(sockets::bind(socket, {0, 9}), 0);
        ASSERT_GT(sockets::sendto(socket, cc::Bytes(10), {LoopedNetwork::kAddress, 9}), 0);
        threadSleep(100);
        // With an Ethernet MTU of 1500, the 2008 bytes of UDP header and data split into 1480 and
        // 528, in frames of 1514 and 562 bytes. Only the first passes, so reassembly keeps
        // waiting. The filter stays until the next round's start replaces it.
        network.link->setWire([](cc::ByteView frame) { return frame.size() > 1000; });
        ASSERT_GT(sockets::sendto(socket, cc::Bytes(2000), {LoopedNetwork::kAddress, 9}), 0);
        threadSleep(100);

        // Stops while the unread datagram and the half-assembled one still hold packets, so the
        // stop itself has to give them back. The socket outlives the stack, and closing it must
        // still succeed.
        network.stop();
        EXPECT_EQ(sockets::close(socket), 0);
        EXPECT_EQ(network.stack.networkInterface().packets().inUse(), 0U);
        for (const auto* pool : ll::netpkt::globalPools().all()) {
            EXPECT_EQ(pool->inUse(), 0U) << pool->name();
        }
        const auto lines = network.log.takeLines();
        EXPECT_THAT(lines, Contains("X0: Network interface up: Auto ip acquired, ACD started"));
        // Matches "Failed" as well as "failed".
        EXPECT_THAT(lines, Not(Contains(HasSubstr("ailed"))));
    }
}

TEST_F(TcpIpStackTest, LeavesOutTheTxtItemsThatDoNotFit) {
    // 255 is the most that an item's single length byte can state, so the 256 letters below can
    // never be sent.
    const std::string longest(255, 'a');
    const std::string exactlyTheRest(226, 'c');
    const std::string traffic =
        trafficOfStart({"host", "Card", {longest, std::string(256, 'b'), exactlyTheRest, "fr=0"}});
    // The length 0x0116 is 278: 4 + 5 + 6 + 2 for the first four items, 256 for the longest and 5
    // for "fr=0", length bytes included. The item of 226 would have brought the data to 500 before
    // "fr=0". An item left out does not end the list, as a shorter one after it still goes in.
    EXPECT_THAT(traffic, HasSubstr("\1\26\3v=1\4i=X0\5t=tcp\1b\377" + longest + "\4fr=0"));
}

TEST_F(TcpIpStackTest, TakesAnotherLinkLocalAddressWhenItsOwnIsInUse) {
    // The end of an ARP probe: four zero bytes of sender address, six of target MAC address, then
    // the wanted address, 169.254.77.94. This matches only frames without padding behind the ARP
    // data.
    const std::string probeForOwn = std::string(10, '\0') + "\xA9\xFE\x4D\x5E";
    network.link->setWire([&](cc::ByteView frame) {
        if (cc::asText(frame).ends_with(probeForOwn)) {
            cc::Bytes rival(frame.begin(), frame.end());
            // The ARP data starts at 14 and its sender MAC address at 22, so 27 is that address's
            // last byte. A probe for the same address from another MAC address counts as a
            // conflict.
            rival[27] ^= 1;  // The sender's MAC address.
            network.link->inject(rival);
        }
        return true;
    });
    network.start();
    threadSleep(2000);
    network.link->setWire({});

    const int socket = sockets::socket(sockets::Type::Datagram);
    ASSERT_EQ(
        sockets::bind(socket, {0, 9}) + sockets::setsockopt(socket, sockets::Level::Socket, sockets::kBroadcast, 1), 0);
    ASSERT_EQ(sockets::sendto(socket, cc::Bytes(1), {ipv4(169, 254, 255, 255), 9}), 1);
    Endpoint self;
    // The buffer is empty, so the one byte is dropped and the result is 0. Only the sender
    // matters: the broadcast comes back and shows which address the stack took.
    ASSERT_EQ(sockets::recvfrom(socket, {}, &self), 0);
    EXPECT_NE(self.address, LoopedNetwork::kAddress);
}

// RFC 3927 leaves 169.254.1.0 to 169.254.254.255 to hosts. Rivals probe for the first two addresses that a board tries.
TEST_F(TcpIpStackTest, ProbesOnlyAddressesThatAHostMayUseAndMovesAwayFromARivalAlongItsOwnWay) {
    struct Case {
        cal::eth::eth_addr mac;
        std::string first;  // Empty where the MAC address's last bytes make a kept address.
    };
    // The first try takes the MAC address's last two bytes: 0x4D, 0x5E gives 77.94. The cases
    // cover both kept ranges, 0.x and 255.x, and the first and last address allowed.
    const Case cases[] = {
        {{0x00, 0x00, 0x1B, 0x00, 0x00, 0x01}, ""},  // A board without a MAC address of its own.
        {{0x02, 0x00, 0x00, 0x00, 0xFF, 0x10}, ""},
        {{0x02, 0x00, 0x00, 0x00, 0x01, 0x00}, "169.254.1.0"},
        {{0x02, 0x00, 0x00, 0x00, 0xFE, 0xFF}, "169.254.254.255"},
        {{0x02, 0x00, 0x00, 0x00, 0x4D, 0x5E}, "169.254.77.94"},
        {{0x06, 0x00, 0x00, 0x00, 0x4D, 0x5E}, "169.254.77.94"},
    };
    std::vector<std::vector<std::string>> tried;
    for (const auto& [mac, first] : cases) {
        std::vector<std::string> probed;
        network.link->setWire([&](cc::ByteView frame) {
            // 42 bytes are an Ethernet header of 14 and ARP data of 28. EtherType 0x0806 is ARP,
            // and a sender address of zero at 28 tells a probe from an announcement. The wanted
            // address is at 38.
            const bool isProbe = frame.size() >= 42 && frame[12] == 0x08 && frame[13] == 0x06 &&
                                 cc::asText(frame.subspan(28, 4)) == std::string(4, '\0');
            const std::string target =
                common::util::FieldbusUtil::toIpString(cc::loadLe<std::uint32_t>(frame.subspan(38, 4)));
            // An address is probed more than once, so repeats of the latest one are not counted
            // again.
            if (isProbe && (probed.empty() || probed.back() != target)) {
                probed.push_back(target);
            }
            // The entry was added just above, so this contests each probe for the first and second
            // address and leaves the third in peace. That is why exactly three are expected.
            if (isProbe && probed.size() <= 2) {
                cc::Bytes rival(frame.begin(), frame.end());
                rival[27] ^= 1;  // The sender's MAC address.
                network.link->inject(rival);
            }
            return true;
        });
        network.start({"board", "board", {}}, mac);
        threadSleep(10000);
        network.link->setWire({});
        network.stop();

        ASSERT_EQ(probed.size(), 3U) << testing::PrintToString(probed);
        for (const std::string& address : probed) {
            const auto third = std::stoi(address.substr(8, address.find('.', 8) - 8));
            EXPECT_TRUE(address.starts_with("169.254.") && third >= 1 && third <= 254) << address;
        }
        if (!first.empty()) {
            EXPECT_EQ(probed.front(), first);
        }
        tried.push_back(probed);
    }
    // Cases 4 and 5 differ only in the MAC address's first byte, so they start at the same
    // address. Their later tries must part, or two such boards would keep meeting.
    EXPECT_NE(tried[4][1], tried[5][1]) << "boards whose MAC addresses end alike";
    EXPECT_NE(tried[4][2], tried[5][2]) << "boards whose MAC addresses end alike";
}

TEST_F(TcpIpStackTest, RefusesAnInterfaceThatCannotWork) {
    auto& stack = network.stack.adapter();
    auto* const driver = &network.stack.networkInterface();
    const int index = stack.registerNetworkInterface();
    adapter::RequestedParameters parameters;
    // Holds the parameters by reference, so each call tries them as they stand by then. Errno is
    // read only after a failure.
    const auto refusal = [&] { return stack.startNetworkInterface(index, driver, parameters) ? 0 : errno; };
    parameters.interfaceName = "X9";
    EXPECT_EQ(refusal(), ENETDOWN);

    network.start();
    EXPECT_FALSE(adapter::TargetAdapter(network.log.syslog().getLogger()).init("second", {}));
    EXPECT_EQ(refusal(), EINVAL) << "no way to an address";
    parameters.ipv4Mode = adapter::Ipv4Mode::Static;
    parameters.ipAddress = ipv4(10, 0, 0, 2);
    parameters.netMask = ipv4(255, 255, 255, 0);
    parameters.gateway = ipv4(10, 0, 1, 1);
    EXPECT_NE(refusal(), 0);
    EXPECT_THAT(network.log.takeLines(), Contains("X9: Failed to set gateway"));
    // A refused start leaves nothing running under the index, so there is nothing to stop.
    EXPECT_THROW(stack.stopNetworkInterface(index), std::runtime_error);

    parameters.gateway = ipv4(10, 0, 0, 1);
    parameters.macAddress = LoopedNetwork::kMac;
    EXPECT_EQ(refusal(), EINVAL);
    parameters.macAddress = {};
    // The refusals before have not used up the index: it starts once the parameters fit.
    EXPECT_EQ(refusal(), 0);
    stack.stopNetworkInterface(index);
}

TEST_F(TcpIpStackTest, OpeningTheLinkFillsInTheBootFrameAndADeadPhyLeavesItClosed) {
    auto& interface = network.stack.networkInterface();
    // The network is not started here: opening the link is enough to fill in the frame.
    ASSERT_TRUE(interface.openLink(LoopedNetwork::kMac));
    EXPECT_EQ(cc::toHex(interface.bootFrame()),
              "01005e010119020000004d5e0800"
              "45000021d7a8000040110000a9fe4d5eef010119"
              "75f975f9000d0000424f4f5421");

    struct : sim::MdioBus {
        // An MDIO bus on which no PHY answers reads as all ones.
        std::uint16_t read(unsigned, unsigned) override { return 0xFFFF; }
        void write(unsigned, unsigned, std::uint16_t) override {}
    } nobody;
    const auto link = std::make_shared<test::LoopedLink>(nobody);
    facade::TcpIpStack stack("X0", network.log.syslog().getLogger(), link);
    EXPECT_FALSE(stack.networkInterface().openLink(LoopedNetwork::kMac));
    EXPECT_THAT(network.log.takeLines(), Contains("X0: Failed to open phy link"));
    EXPECT_FALSE(link->isOpen());
}

}  // namespace
}  // namespace fieldbus::tl::tcpip
