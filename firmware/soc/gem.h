// The registers of Gigabit Ethernet MAC 0. The MAC is polled; its interrupt stays off.
#pragma once

#include <cstdint>
#include <optional>

namespace soc::gem {

// Stops the MAC and gives it its basic configuration. False when the chip has no MAC of the known revision.
[[nodiscard]] bool initialise();

enum class Option { FullDuplex, Promiscuous, MulticastHash, RxChecksumOffload, TxChecksumOffload };

void setOption(Option option, bool on);
[[nodiscard]] bool hasOption(Option option);

// Address bytes 0 to 3 and 4 to 5, each with its first byte lowest.
void setAddress(std::uint32_t low, std::uint16_t high);
// Sets the MAC and its clock to 10, 100 or 1000 Mbit/s.
void setSpeed(std::uint32_t megabits);
// Only while the MAC is stopped.
void setLoopback(bool on);
// One of the 64 buckets of the multicast filter.
void setHashBit(unsigned bucket, bool on);

// The rings' addresses are taken over only here.
void start(std::uint32_t receiveRing, std::uint32_t transmitRing, std::uint32_t receiveBufferSize);
void stop();
void startTransmission();
// Gives up after a few milliseconds.
void awaitTransmission();

// The receive status when it tells of a lack of buffers, an overrun or a bus error, after which the receiver may hang.
[[nodiscard]] std::optional<std::uint32_t> receiverFault();
void restartReceiver(std::uint32_t status);

// Both fail when the management interface is busy or does not finish.
[[nodiscard]] bool mdioWrite(std::uint32_t phy, std::uint32_t reg, std::uint16_t value);
[[nodiscard]] std::optional<std::uint16_t> mdioRead(std::uint32_t phy, std::uint32_t reg);

// The values are register offsets. The octet counts take two registers.
enum class Counter : std::uint16_t {
    TxOctets = 0x100,
    TxFrames = 0x108,
    TxBroadcast = 0x10C,
    TxMulticast = 0x110,
    TxUnderruns = 0x134,
    TxSingleCollisions = 0x138,
    TxMultipleCollisions = 0x13C,
    TxExcessiveCollisions = 0x140,
    TxLateCollisions = 0x144,
    TxDeferred = 0x148,
    TxCarrierSenseErrors = 0x14C,
    RxOctets = 0x150,
    RxFrames = 0x158,
    RxBroadcast = 0x15C,
    RxMulticast = 0x160,
    RxUndersize = 0x184,
    RxOversize = 0x188,
    RxJabbers = 0x18C,
    RxFcsErrors = 0x190,
    RxLengthErrors = 0x194,
    RxSymbolErrors = 0x198,
    RxAlignmentErrors = 0x19C,
    RxResourceErrors = 0x1A0,
    RxOverruns = 0x1A4,
    RxIpChecksumErrors = 0x1A8,
    RxTcpChecksumErrors = 0x1AC,
    RxUdpChecksumErrors = 0x1B0,
};

// What has been counted since the last read.
[[nodiscard]] std::uint64_t takeCount(Counter counter);
void clearCounters();

}  // namespace soc::gem
