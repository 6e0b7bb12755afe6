#include "recovery/boot_up_indication.h"

#include <stdexcept>
#include <string_view>
#include <utility>

#include "tovra/network/worker_thread.h"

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
    SemaphoreHandle stopped = nullptr;
    throwOnFailure(semaphoreCreate(&stopped, 0, "BootUpIndication"), "Semaphore create failed!");
    mStopped.reset(stopped);
    send(mInterface.membershipReport());
    send(mInterface.bootFrame());
    throwOnFailure(threadCreateExt(&mSender, threadRun, this, "SendingBootUpIndication", kPriority, kStackBytes),
                   "Thread create failed!");
}

// The semaphore goes after the thread, which may still be about to signal it.
BootUpIndication::~BootUpIndication() {
    threadDelete(mSender, true);
}

bool BootUpIndication::stopAndCheck() {
    mStop = true;
    if (semaphoreWait(mStopped.get(), kStopLimitMs) != OsResult::Ok) {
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
    for (int frame = 1; !self.mStop; ++frame) {
        threadSleep(kIntervalMs);
        if (self.mStop) {
            break;
        }
        if (frame == kReportRepeatFrame) {
            self.send(self.mInterface.membershipReport());
        }
        self.send(self.mInterface.bootFrame());
    }
    semaphoreSignal(self.mStopped.get());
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
