#include "sim/devices/hs_bus_dma.h"

#include <utility>

#include <algorithm>

#include "cc/bytes.h"

namespace sim {
namespace {

constexpr std::uint32_t kStatus1 = 0x08;
constexpr std::uint32_t kControl = 0x0C;
constexpr std::uint32_t kStatus2 = 0x18;
// Each is followed by those of the other channels.
constexpr std::uint32_t kRxFifo = 0x40;
constexpr std::uint32_t kRxCount = 0x80;
constexpr std::uint32_t kTxFifo = 0xC0;
constexpr std::uint32_t kTxStatus = 0x100;
constexpr std::uint32_t kChannelBits = 0x1C;

constexpr std::uint32_t kReceiveEnable = 1 << 0;
constexpr std::uint32_t kTransmitEnable = 1 << 1;

constexpr std::uint32_t kRxFifoFull = 1 << 0;
constexpr std::uint32_t kRxPacketReady = 1 << 1;
constexpr std::uint32_t kTxFifoEmpty = 1 << 3;
constexpr std::uint32_t kRxLengthError = 1 << 8;
constexpr std::uint32_t kRxDropOfChannel0 = 1 << 16;
constexpr std::uint32_t kTxFull = 1 << 6;

constexpr std::uint32_t kWordCount = 0x7F;
constexpr std::size_t kFifoDepth = 64;
constexpr std::size_t kLongestFrame = 128;
// At 200 Mbit/s.
constexpr Time kWordTime{160};

std::uint32_t takeOldest(std::deque<std::uint32_t>& fifo) {
    const std::uint32_t oldest = fifo.front();
    fifo.pop_front();
    return oldest;
}

}  // namespace

HsBusDma::HsBusDma(Machine& machine, std::function<void(HsBusFrame)> transmit)
    : HsBusBlock(machine, 0x43C20000, 0x200, 0x4A02),
      mTransmit(std::move(transmit)),
      mTransmission(machine, [this] { transmitOne(); }) {}

void HsBusDma::reset() {
    mChannels = {};
    mControl = mStatus1 = mStatus2 = 0;
    mReceiving = false;
    mTransmission.cancel();
}

void HsBusDma::receive(unsigned channel, std::uint32_t statusWord, const HsBusFrame& frame) {
    Channel& fifos = mChannels.at(channel);
    const bool wasReceiving = std::exchange(mReceiving, (mControl & kReceiveEnable) != 0);
    if (!mReceiving) {
        if (wasReceiving) {
            mMachine.note("HS-bus DMA: reception is off, and frames are dropped");
        }
        return;
    }
    if (frame.size() > kLongestFrame) {
        mStatus2 |= kRxLengthError;
        return;
    }
    if (fifos.free.empty()) {
        mStatus1 |= kRxFifoFull;
        mStatus2 |= kRxDropOfChannel0 << channel;
        ++mDropped;
        return;
    }
    std::vector<std::uint8_t> bytes(4 + frame.size());
    cc::ByteWriter(bytes).le(statusWord).bytes(frame);
    mMachine.writeMemory(fifos.free.front(), bytes);
    handBack(channel, static_cast<std::uint32_t>(bytes.size() / 4));
}

void HsBusDma::jam(Time duration) {
    mJammedUntil = mMachine.now() + duration;
    mTransmission.cancel();
    scheduleTransmission();
}

void HsBusDma::handBack(unsigned channel, std::uint32_t words) {
    if (Channel& fifos = mChannels.at(channel); !fifos.free.empty()) {
        fifos.filled.push_back(takeOldest(fifos.free) | words);
        mStatus1 |= kRxPacketReady;
    }
}

std::uint32_t HsBusDma::readRegister(std::uint32_t offset) {
    Channel& channel = mChannels[(offset & kChannelBits) / 4];
    switch (offset < kRxFifo ? offset : offset & ~kChannelBits) {
        case kStatus1: return mStatus1;
        case kControl: return mControl;
        case kStatus2: return mStatus2;
        case kRxFifo: return takeFilled(channel);
        case kRxCount: return static_cast<std::uint32_t>(channel.filled.size());
        case kTxStatus: return isFull(channel) ? kTxFull : static_cast<std::uint32_t>(channel.transmit.size());
        default: return unknownRegister(offset);
    }
}

void HsBusDma::writeRegister(std::uint32_t offset, std::uint32_t value) {
    Channel& channel = mChannels[(offset & kChannelBits) / 4];
    switch (offset < kRxFifo ? offset : offset & ~kChannelBits) {
        case kStatus1: mStatus1 &= value; break;
        case kControl: mControl = value; break;
        case kStatus2: mStatus2 &= value; break;
        case kRxFifo: giveFree(channel, value); break;
        case kTxFifo: queue(channel, value); break;
        default: unknownRegister(offset);
    }
    scheduleTransmission();
}

std::uint32_t HsBusDma::takeFilled(Channel& channel) {
    if (channel.filled.empty()) {
        mMachine.report("HS-bus DMA: an empty receive FIFO was read");
        return 0;
    }
    return takeOldest(channel.filled);
}

void HsBusDma::giveFree(Channel& channel, std::uint32_t address) {
    if (channel.free.size() + channel.filled.size() == kFifoDepth || (address & kWordCount) != 0) {
        mMachine.report("HS-bus DMA: a receive buffer is misaligned, or one too many");
        return;
    }
    channel.free.push_back(address);
}

void HsBusDma::queue(Channel& channel, std::uint32_t descriptor) {
    const std::size_t length = 4 * (descriptor & kWordCount);
    if (isFull(channel) || length == 0 || length > kLongestFrame) {
        mMachine.report("HS-bus DMA: a frame of a wrong length, or for a full transmit FIFO");
        return;
    }
    channel.transmit.push_back(descriptor);
    if (onQueued) {
        onQueued();
    }
}

bool HsBusDma::isFull(const Channel& channel) const {
    return channel.transmit.size() == kFifoDepth || mMachine.now() < mJammedUntil;
}

// The lowest channel has the highest priority.
HsBusDma::Channel* HsBusDma::nextToSend() {
    const auto channel =
        std::find_if(mChannels.begin(), mChannels.end(), [](const Channel& each) { return !each.transmit.empty(); });
    return (mControl & kTransmitEnable) != 0 && channel != mChannels.end() ? &*channel : nullptr;
}

void HsBusDma::scheduleTransmission() {
    if (const Channel* channel = nextToSend(); channel != nullptr && !mTransmission.isSet()) {
        const Time start = std::max(mMachine.now(), mJammedUntil);
        mTransmission.setAt(start + kWordTime * (channel->transmit.front() & kWordCount));
    }
}

// Memory is read only now, so a buffer that was reused too early shows.
void HsBusDma::transmitOne() {
    Channel* channel = nextToSend();
    if (channel == nullptr) {
        return;
    }
    const std::uint32_t descriptor = takeOldest(channel->transmit);
    HsBusFrame frame(4 * (descriptor & kWordCount));
    mMachine.readMemory(descriptor & ~kWordCount, frame);
    mStatus1 |= channel->transmit.empty() ? kTxFifoEmpty : 0;
    scheduleTransmission();
    mTransmit(std::move(frame));
}

}  // namespace sim
