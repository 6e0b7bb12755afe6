#include "recovery/boot_up_indication.h"

#include <stdexcept>
#include <string_view>

namespace tovra {
namespace {

namespace network = fieldbus::tl::tcpip::NetworkInterface;

constexpr unsigned kPriority = 3;
constexpr std::size_t kStackBytes = 0x1000;
constexpr std::int32_t kIntervalMs = 500;
constexpr std::uint32_t kStopLimitMs = 2000;
constexpr int kFramesToInspect = 64;
constexpr std::string_view kAcknowledgement = "BOOTACK!";
// A report may be lost, so it is repeated once, a moment later.
constexpr int kReportRepeatFrame = 2;

}  // namespace

bool isBootAcknowledgement(cc::ByteView frame) {
    const auto datagram = network::UdpFrame::decode(frame);
    return datagram && datagram->destinationMac == network::multicastMacOf(network::kBootUpGroup.address) &&
           datagram->etherType == network::kEtherTypeIpv4 && datagram->protocol == network::kProtocolUdp &&
           datagram->destination.address == network::kBootUpGroup.address &&
           datagram->source.port == network::kBootUpGroup.port &&
           datagram->destination.port == network::kBootUpGroup.port &&
           datagram->udpLength >= network::kUdpHeaderSize + kAcknowledgement.size() &&
           cc::asText(datagram->payload).starts_with(kAcknowledgement);
}

BootUpIndication::BootUpIndication(Interface& interface) : mInterface(interface) {
    send(mInterface.membershipReport());
    send(mInterface.bootFrame());
    mSender.start(
        "SendingBootUpIndication", kPriority, [this] { run(); }, kStackBytes);
}

bool BootUpIndication::stopAndCheck() {
    mSender.requestStop();
    if (mSender.wait(kStopLimitMs) != OsResult::Ok) {
        throw std::runtime_error("BootUpIndication semaphore not signaled!");
    }
    if (mSender.end() != OsResult::Ok) {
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

void BootUpIndication::run() {
    for (int frame = 1; !mSender.stopRequested(); ++frame) {
        threadSleep(kIntervalMs);
        if (mSender.stopRequested()) {
            break;
        }
        if (frame == kReportRepeatFrame) {
            send(mInterface.membershipReport());
        }
        send(mInterface.bootFrame());
    }
}

void BootUpIndication::send(cc::ByteView frame) {
    auto packet = mInterface.packets().allocate();
    if (!packet) {
        mInterface.logger().makeLine5() << "requestMagicPacket !outputPkt";
        return;
    }
    packet->setFrame(cc::ByteWriter({packet->data, packet->capacity}).bytes(frame).written());
    if (!mInterface.transmitPacket(packet)) {
        mInterface.logger().makeLine5() << "Not able to send the data";
    }
}

}  // namespace tovra
