#include "recovery/boot_up_indication.h"

#include <stdexcept>
#include <utility>

#include "tovra/network/worker_thread.h"

namespace tovra {
namespace {

using fieldbus::tl::tcpip::NetworkInterface::kBootUpGroup;

constexpr unsigned kPriority = 3;
constexpr std::size_t kStackBytes = 0x1000;
constexpr std::int32_t kIntervalMs = 500;
constexpr std::uint32_t kStopLimitMs = 2000;
constexpr int kFramesToInspect = 64;

constexpr std::size_t kEtherTypeOffset = 12;
constexpr std::size_t kProtocolOffset = 23;
constexpr std::size_t kDestinationOffset = 30;
constexpr std::size_t kUdpHeaderSize = 8;
constexpr std::uint16_t kIpv4 = 0x0800;
constexpr std::uint8_t kUdp = 17;
constexpr std::uint32_t kMulticastPrefix = 0xE;
constexpr std::string_view kAcknowledgement = "BOOTACK!";

// What matters of a UDP datagram whose IPv4 header has no options.
struct Datagram {
    cal::eth::eth_addr destinationMac{};
    std::uint16_t etherType = 0;
    std::uint8_t protocol = 0;
    std::uint32_t destination = 0;
    std::uint16_t sourcePort = 0;
    std::uint16_t destinationPort = 0;
    std::uint16_t udpLength = 0;
    cc::ByteView payload;

    static Datagram decode(cc::ByteView frame) {
        Datagram datagram;
        cc::ByteReader reader(frame);
        reader.copyTo(datagram.destinationMac);
        reader.seek(kEtherTypeOffset);
        datagram.etherType = reader.be<std::uint16_t>();
        reader.seek(kProtocolOffset);
        datagram.protocol = reader.u8();
        reader.seek(kDestinationOffset);
        datagram.destination = reader.be<std::uint32_t>();
        datagram.sourcePort = reader.be<std::uint16_t>();
        datagram.destinationPort = reader.be<std::uint16_t>();
        datagram.udpLength = reader.be<std::uint16_t>();
        reader.skip(sizeof(std::uint16_t));
        datagram.payload = reader.rest();
        return datagram;
    }
};

}  // namespace

bool isBootAcknowledgement(cc::ByteView frame) {
    const Datagram datagram = Datagram::decode(frame);
    return datagram.destinationMac == fieldbus::tl::tcpip::NetworkInterface::multicastMacOf(kBootUpGroup.address) &&
           datagram.etherType == kIpv4 && datagram.protocol == kUdp && datagram.destination >> 28 == kMulticastPrefix &&
           datagram.sourcePort == kBootUpGroup.port && datagram.destinationPort == kBootUpGroup.port &&
           datagram.udpLength >= kUdpHeaderSize + kAcknowledgement.size() &&
           cc::asText(datagram.payload).starts_with(kAcknowledgement);
}

BootUpIndication::BootUpIndication(Interface& interface) : mInterface(interface) {
    throwOnFailure(semaphoreCreate(&mStopped, 0, "BootUpIndication"), "Semaphore create failed!");
    sendFrame();
    const OsResult created =
        threadCreateExt(&mSender, threadRun, this, "SendingBootUpIndication", kPriority, kStackBytes);
    if (created != OsResult::Ok) {
        semaphoreDelete(mStopped);
    }
    throwOnFailure(created, "Thread create failed!");
}

BootUpIndication::~BootUpIndication() {
    threadDelete(mSender, true);
    semaphoreDelete(mStopped);
}

bool BootUpIndication::stopAndCheck() {
    mStop = true;
    if (semaphoreWait(mStopped, kStopLimitMs) != OsResult::Ok) {
        throw std::runtime_error("BootUpIndication semaphore not signaled!");
    }
    if (threadDelete(std::exchange(mSender, nullptr), true) != OsResult::Ok) {
        throw std::runtime_error("Thread delete failed!");
    }
    // No packet may also mean that the link has just dropped one, with more behind it.
    for (int i = 0; i < kFramesToInspect; ++i) {
        if (const auto packet = mInterface.receivePacket(); packet && isBootAcknowledgement(packet->bytes())) {
            return true;
        }
    }
    return false;
}

void BootUpIndication::threadRun(void* indication) {
    auto& self = *static_cast<BootUpIndication*>(indication);
    for (threadSleep(kIntervalMs); !self.mStop; threadSleep(kIntervalMs)) {
        self.sendFrame();
    }
    semaphoreSignal(self.mStopped);
}

void BootUpIndication::sendFrame() {
    auto packet = mInterface.packets().allocate();
    if (!packet) {
        mInterface.logger().makeLine5() << "requestMagicPacket !outputPkt";
        return;
    }
    packet->setFrame(cc::ByteWriter({packet->data, packet->capacity}).bytes(mInterface.bootFrame()).written());
    if (!mInterface.transmitPacket(packet)) {
        mInterface.logger().makeLine5() << "Not able to send the data";
    }
}

}  // namespace tovra
