// The link against QEMU's MAC, which hands what is sent back to the receiver.
#include "cal/eth/eth_link.h"

#include "cal/eth/descriptor_memory.h"
#include "cc/syslog/platform_log.h"
#include "fieldbus/tl/tcpip/facade/tcpip_stack.h"
#include "soc/register.h"
#include "tests/support/test_log.h"
#include "tests/target/support/target_test.h"

namespace {

using cal::eth::eth_addr;
using cal::eth::PortNumber;
using cal::eth::Segment;
using cal::eth::keys::diagnostic;
using cal::eth::keys::parameter;
using fieldbus::ll::netpkt::NetPktPtr;

constexpr eth_addr kOwn{0x02, 0, 0, 0, 1, 2};
constexpr eth_addr kMdnsGroup{0x01, 0x00, 0x5E, 0, 0, 0xFB};
// Bits 32 and 38 fall on the same bit of the hash, and cancel.
constexpr eth_addr kSameBucket{0x01, 0x00, 0x5E, 0, 0x41, 0xFB};
constexpr soc::Register kHashHigh(0xE000B084);

struct Looped {
    Looped() {
        CHECK(link->setParameter(parameter::Loopback, 1));
        CHECK(interface.openLink(kOwn));
    }

    ~Looped() {
        interface.stop();
        CHECK_EQ(interface.packets().inUse(), 0U);
    }

    // A frame of that many buffers, each of `size` bytes. They are filled with their number, but for the destination.
    bool send(const eth_addr& destination, std::uint32_t size = 60, std::uint8_t buffers = 1) {
        NetPktPtr head;
        for (std::uint8_t number = buffers; number > 0; --number) {
            NetPktPtr part = interface.packets().allocate();
            part->length = size;
            std::fill_n(part->data, size, number);
            part->next = std::move(head);
            head = std::move(part);
        }
        std::copy(destination.begin(), destination.end(), head->data);
        return interface.transmitPacket(head);
    }

    bool comesBack(const eth_addr& destination, std::uint32_t size = 60) {
        CHECK(send(destination, size));
        const NetPktPtr packet = interface.receivePacket();
        return packet && packet->length == size;
    }

    std::uint64_t count(diagnostic key) {
        std::uint64_t value = 0;
        CHECK(link->getDiagnosticCounter(key, &value));
        return value;
    }

    test::Log log;
    std::shared_ptr<cal::EthLink> link = std::make_shared<cal::EthLink>("X0", cal::EthLink::Reception::Filtered);
    fieldbus::tl::tcpip::facade::TcpIpStack stack{"X0", log.syslog().getLogger(), link};
    fieldbus::tl::tcpip::NetworkInterface::NetworkInterfaceRaw& interface = stack.networkInterface();
};

}  // namespace

TARGET_TEST(FramesOfSeveralBuffersGoRoundBothRingsManyTimes) {
    Looped net;
    for (unsigned frame = 0; frame < 300; ++frame) {
        const auto buffers = static_cast<std::uint8_t>(1 + frame % 5);
        CHECK(net.send(kOwn, 100, buffers));
        const NetPktPtr packet = net.interface.receivePacket();
        CHECK(packet && packet->length == 100U * buffers && packet->bytes().back() == buffers);
    }
}

TARGET_TEST(AFrameThatExhaustsTheRingHalfwayIsTakenBackWhole) {
    Looped net;
    CHECK(net.comesBack(kOwn));
    for (int round = 0; round < 3; ++round) {
        CHECK(!net.send(kOwn, 20, 65));
        CHECK_EQ(net.interface.packets().inUse(), 64U);
        CHECK(net.interface.receivePacket() == nullptr);
        CHECK(net.send(kOwn, 20, 63));
        const NetPktPtr packet = net.interface.receivePacket();
        CHECK(packet && packet->length == 20 * 63);
    }
    CHECK_EQ(net.count(diagnostic::TxDiscardedPackets), 3U);
}

TARGET_TEST(RefusesBuffersThatTheMacCannotSend) {
    Looped net;
    std::array<std::uint8_t, 60> frame{};
    std::uint32_t queued = 0;
    const auto queue = [&](std::uint32_t length, Segment segment, PortNumber port = PortNumber::Cpu) {
        return net.link->transmit(nullptr, frame.data(), length, &queued, segment, port, cal::eth::kNoQueue, true);
    };
    CHECK(queue(30, Segment::First) && queued == 1);
    CHECK(!queue(30, Segment::Middle, PortNumber::External2) && queued == 0);
    CHECK(!queue(30, Segment::Last));
    CHECK(!queue(0x4000, Segment::Whole));
    CHECK(!queue(0, Segment::Whole));
    CHECK(net.comesBack(kOwn));
}

// This MAC sends no such frames, so the test changes what it has written into the receive descriptors.
TARGET_TEST(DropsRuntsFramesLongerThanABufferAndPiecesOfFrames) {
    Looped net;
    constexpr std::uint32_t kStart = soc::bit(14);
    constexpr std::uint32_t kEnd = soc::bit(15);
    const std::pair<std::uint32_t, bool> cases[] = {{kStart | kEnd | 13, false},   {kStart | kEnd | 14, true},
                                                    {kStart | kEnd | 1536, true},  {kStart | kEnd | 1537, false},
                                                    {kStart | kEnd | 8191, false}, {kEnd | 100, false}};
    std::uint32_t* descriptor = cal::eth::descriptorMemory();
    for (const auto& [status, passes] : cases) {
        CHECK(net.send(kOwn));
        std::exchange(descriptor, descriptor + 2)[1] = status;
        CHECK_EQ(net.interface.receivePacket() != nullptr, passes);
    }
    CHECK_EQ(net.count(diagnostic::RxDiscardedPackets), 4U);
    CHECK(net.comesBack(kOwn, 1514));
}

TARGET_TEST(AStrangerInTheSameMulticastBucketIsDropped) {
    Looped net;
    const std::uint32_t before = kHashHigh.read();
    CHECK(!net.comesBack(kMdnsGroup));
    CHECK(net.link->enableMulticastGroup(kMdnsGroup) && net.link->enableMulticastGroup(kMdnsGroup));
    CHECK_EQ(kHashHigh.read(), before | soc::bit(24));
    CHECK(net.comesBack(kMdnsGroup) && net.comesBack(cal::eth::kBroadcastAddress));
    CHECK_EQ(net.count(diagnostic::RxDiscardedPackets), 0U);

    CHECK(!net.comesBack(kSameBucket));
    CHECK_EQ(net.count(diagnostic::RxDiscardedPackets), 1U);

    CHECK(net.link->enableMulticastGroup(kSameBucket) && net.link->disableMulticastGroup(kMdnsGroup));
    CHECK(net.comesBack(kSameBucket) && !net.comesBack(kMdnsGroup));
    CHECK(net.link->disableMulticastGroup(kSameBucket) && !net.link->disableMulticastGroup(kSameBucket));
    CHECK_EQ(kHashHigh.read(), before);

    // The interface itself has joined one group.
    std::uint8_t enabled = 0;
    while (enabled < 200 && net.link->enableMulticastGroup({0x01, 0, 0, 0, 0, enabled})) {
        ++enabled;
    }
    CHECK_EQ(enabled, 109);
}

TARGET_TEST(ReceptionGoesOnAfterTheRingAndThePoolHaveRunOut) {
    Looped net;
    for (int frame = 0; frame < 64; ++frame) {
        CHECK(net.send(kOwn));
    }
    std::vector<NetPktPtr> hoard;
    while (NetPktPtr packet = net.interface.packets().allocate()) {
        hoard.push_back(std::move(packet));
    }
    CHECK(net.interface.receivePacket() == nullptr);
    hoard.clear();

    const auto logger = net.log.syslog().getLogger("calsyslog");
    cal::setPlatformLogger(logger.get());
    int received = 0;
    for (int poll = 0; poll < 64 + 11; ++poll) {
        received += net.interface.receivePacket() ? 1 : 0;
    }
    cal::setPlatformLogger(nullptr);
    CHECK_EQ(received, 64);
    CHECK(net.log.takeLines() == std::vector<std::string>{"Reset X0 RX - possible lock-up 3"});
    CHECK(net.comesBack(kOwn));
}

TARGET_TEST(OpeningWithTooFewBuffersGivesThemAllBack) {
    Looped net;
    net.interface.stop();
    std::vector<NetPktPtr> hoard(200);
    std::generate(hoard.begin(), hoard.end(), [&] { return net.interface.packets().allocate(); });
    try {
        net.link->open();
        CHECK(!"no exception");
    } catch (const std::bad_alloc&) {
        CHECK_EQ(net.interface.packets().inUse(), 200U);
    }
}
