#include "soc/gem.h"

#include <tuple>

#include "soc/cpu.h"
#include "soc/global_timer.h"
#include "soc/register.h"
#include "soc/slcr.h"

namespace soc::gem {
namespace {

constexpr std::uint32_t kBase = 0xE000B000;

constexpr Register kControl{kBase + 0x000};
constexpr std::uint32_t kLocalLoopback = bit(1);
constexpr std::uint32_t kReceiveEnable = bit(2);
constexpr std::uint32_t kTransmitEnable = bit(3);
constexpr std::uint32_t kManagementEnable = bit(4);
constexpr std::uint32_t kClearStatistics = bit(5);
constexpr std::uint32_t kStartTransmission = bit(9);

constexpr Register kConfiguration{kBase + 0x004};
constexpr std::uint32_t kSpeed100 = bit(0);
constexpr std::uint32_t kFullDuplex = bit(1);
constexpr std::uint32_t kCopyAllFrames = bit(4);
constexpr std::uint32_t kMulticastHash = bit(6);
constexpr std::uint32_t kAccept1536Bytes = bit(8);
constexpr std::uint32_t kSpeed1000 = bit(10);
constexpr std::uint32_t kRemoveFcs = bit(17);
constexpr std::uint32_t kSlowestMdioClock = 7U << 18;
constexpr std::uint32_t kRxChecksumOffload = bit(24);

constexpr Register kStatus{kBase + 0x008};
constexpr std::uint32_t kMdioIdle = bit(2);

constexpr Register kDma{kBase + 0x010};
constexpr std::uint32_t kBurstsOf16 = bit(4);
constexpr std::uint32_t kFullPacketBuffers = 7U << 8;
constexpr std::uint32_t kTxChecksumOffload = bit(11);
constexpr Field kBufferSize{23, 16};
constexpr std::uint32_t kBufferSizeUnit = 64;

constexpr Register kTransmitStatus{kBase + 0x014};
constexpr std::uint32_t kTransmitting = bit(3);
constexpr std::uint32_t kTransmitEvents = 0x177;

constexpr Register kReceiveQueue{kBase + 0x018};
constexpr Register kTransmitQueue{kBase + 0x01C};

constexpr Register kReceiveStatus{kBase + 0x020};
constexpr std::uint32_t kReceiveFaults = 0x0D;

constexpr Register kInterruptDisable{kBase + 0x02C};
constexpr std::uint32_t kAllInterrupts = 0x07FFFFFF;

constexpr Register kMdio{kBase + 0x034};
constexpr std::uint32_t kMdioWriteFrame = 0x50020000;
constexpr std::uint32_t kMdioReadFrame = 0x60020000;
constexpr Field kMdioPhy{27, 23};
constexpr Field kMdioRegister{22, 18};

constexpr Register kHashLow{kBase + 0x080};
constexpr Register kHashHigh{kBase + 0x084};
constexpr Register kAddressLow{kBase + 0x088};
constexpr Register kAddressHigh{kBase + 0x08C};

constexpr Register kModuleId{kBase + 0x0FC};
constexpr Field kRevision{27, 16};
constexpr std::uint32_t kKnownRevision = 2;

constexpr Register kClockControl = slcr::at(0x140);
constexpr std::uint32_t kDivisorFields = 0x03F03F00;

// A transfer takes 130 us on the management bus, and a full ring 8 ms at 100 Mbit/s.
constexpr std::chrono::milliseconds kMdioLimit{2};
constexpr std::chrono::milliseconds kTransmitLimit{10};
// For a change of clock or mode to reach the MAC's other clock domains.
constexpr std::chrono::milliseconds kSettleTime{1};

struct Bit {
    Register location;
    std::uint32_t mask;

    void assign(bool on) const { location.modify(mask, on ? mask : 0); }
};

Bit bitOf(Option option) {
    switch (option) {
        case Option::FullDuplex: return {kConfiguration, kFullDuplex};
        case Option::Promiscuous: return {kConfiguration, kCopyAllFrames};
        case Option::MulticastHash: return {kConfiguration, kMulticastHash};
        case Option::RxChecksumOffload: return {kConfiguration, kRxChecksumOffload};
        case Option::TxChecksumOffload: break;
    }
    return {kDma, kTxChecksumOffload};
}

std::uint32_t clockDivisors(std::uint32_t megabits) {
    switch (megabits) {
        case 10: return 0x03200800;
        case 100: return 0x00500800;
        case 1000: return 0x00100800;
        default: return 0;
    }
}

bool isMdioIdle() {
    return kStatus.anySet(kMdioIdle);
}

bool mdioTransfer(std::uint32_t frame, std::uint32_t phy, std::uint32_t reg) {
    if (!isMdioIdle()) {
        return false;
    }
    kMdio.write(frame | kMdioPhy(phy) | kMdioRegister(reg));
    return pollUntil(kMdioLimit, isMdioIdle);
}

// The sending and the receiving task both change this register.
void changeControl(std::uint32_t bits, bool on) {
    const InterruptMask mask;
    kControl.modify(bits, on ? bits : 0);
}

void clearLatched(Register status) {
    status.write(status.read());
}

}  // namespace

bool initialise() {
    if (kModuleId.read(kRevision) != kKnownRevision) {
        return false;
    }
    kControl.write(kManagementEnable | kClearStatistics);
    kInterruptDisable.write(kAllInterrupts);
    kConfiguration.write(kSpeed100 | kFullDuplex | kAccept1536Bytes | kRemoveFcs | kSlowestMdioClock);
    kDma.write(kBurstsOf16 | kFullPacketBuffers);
    kHashLow.write(0);
    kHashHigh.write(0);
    return true;
}

void setOption(Option option, bool on) {
    bitOf(option).assign(on);
}

bool hasOption(Option option) {
    const Bit flag = bitOf(option);
    return flag.location.anySet(flag.mask);
}

// Writing the low half turns the comparison off, and writing the high half turns it on again.
void setAddress(std::uint32_t low, std::uint16_t high) {
    kAddressLow.write(low);
    kAddressHigh.write(high);
}

void setSpeed(std::uint32_t megabits) {
    {
        const slcr::Unlocked unlocked;
        kClockControl.modify(kDivisorFields, clockDivisors(megabits));
    }
    kConfiguration.modify(kSpeed100 | kSpeed1000,
                          (megabits == 100 ? kSpeed100 : 0) | (megabits == 1000 ? kSpeed1000 : 0));
    busyWait(kSettleTime);
}

void setLoopback(bool on) {
    busyWait(kSettleTime);
    changeControl(kLocalLoopback, on);
    busyWait(kSettleTime);
}

void setHashBit(unsigned bucket, bool on) {
    constexpr unsigned kBucketsPerRegister = 32;
    Bit{bucket < kBucketsPerRegister ? kHashLow : kHashHigh, bit(bucket % kBucketsPerRegister)}.assign(on);
}

void start(std::uint32_t receiveRing, std::uint32_t transmitRing, std::uint32_t receiveBufferSize) {
    kDma.write(kBufferSize, receiveBufferSize / kBufferSizeUnit);
    kReceiveQueue.write(receiveRing);
    kTransmitQueue.write(transmitRing);
    clearLatched(kTransmitStatus);
    clearLatched(kReceiveStatus);
    changeControl(kReceiveEnable | kTransmitEnable, true);
}

void stop() {
    changeControl(kReceiveEnable | kTransmitEnable, false);
}

void startTransmission() {
    clearLatched(kTransmitStatus);
    changeControl(kStartTransmission, true);
}

void awaitTransmission() {
    std::ignore = pollUntil(kTransmitLimit, [] {
        const std::uint32_t status = kTransmitStatus.read();
        return (status & kTransmitEvents) != 0 && (status & kTransmitting) == 0;
    });
}

std::optional<std::uint32_t> receiverFault() {
    const std::uint32_t status = kReceiveStatus.read();
    return (status & kReceiveFaults) != 0 ? std::optional{status} : std::nullopt;
}

void restartReceiver(std::uint32_t status) {
    kReceiveStatus.write(status);
    changeControl(kReceiveEnable, false);
    dataBarrier();
    changeControl(kReceiveEnable, true);
}

bool mdioWrite(std::uint32_t phy, std::uint32_t reg, std::uint16_t value) {
    return mdioTransfer(kMdioWriteFrame | value, phy, reg);
}

std::optional<std::uint16_t> mdioRead(std::uint32_t phy, std::uint32_t reg) {
    if (!mdioTransfer(kMdioReadFrame, phy, reg)) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(kMdio.read());
}

std::uint64_t takeCount(Counter counter) {
    const Register words(kBase + static_cast<std::uint32_t>(counter));
    std::uint64_t count = words[0].read();
    if (counter == Counter::TxOctets || counter == Counter::RxOctets) {
        count |= std::uint64_t{words[1].read()} << 32U;
    }
    return count;
}

void clearCounters() {
    changeControl(kClearStatistics, true);
}

}  // namespace soc::gem
