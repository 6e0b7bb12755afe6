#include "cal/hsbus/dma.h"

#include <cstdlib>

#include "cal/hsbus/block.h"
#include "soc/cpu.h"

using namespace cal::hsbus;

namespace {

constexpr soc::Register at(std::uint32_t offset) {
    return soc::Register(0x43C20000 + offset);
}

constexpr soc::Register kIdentity = at(0x00);
constexpr soc::Register kIrqStatus1 = at(0x08);
constexpr soc::Register kControl = at(0x0C);
constexpr soc::Register kIrqStatus2 = at(0x18);
// One of each for every channel.
constexpr soc::Register kRxFifo = at(0x40);
constexpr soc::Register kRxCount = at(0x80);
constexpr soc::Register kTxFifo = at(0xC0);
constexpr soc::Register kTxStatus = at(0x100);

constexpr soc::Field kFilledBuffers{6, 0};
constexpr std::uint32_t kTxFull = soc::bit(6);

constexpr soc::Field kDescriptorAddress{31, 7};
constexpr soc::Field kDescriptorWords{6, 0};
constexpr std::uint32_t kWordSize = 4;

constexpr soc::Field kMessageErrors{7, 0};
constexpr soc::Field kMessageDrops{23, 16};

CalHsBusDmaCounters_t counters;

std::uint8_t* bufferAt(std::uint32_t address) {
    return static_cast<std::uint8_t*>(soc::pointerAt(address));
}

void handOver(soc::Register fifo, std::uint32_t descriptor) {
    soc::dataBarrier();
    fifo.write(descriptor);
    soc::dataBarrier();
}

std::uint32_t takeOver(soc::Register fifo) {
    soc::dataBarrier();
    const std::uint32_t descriptor = fifo.read();
    soc::dataBarrier();
    return descriptor;
}

void setControlBit(std::uint32_t bit, bool on) {
    if (kControl.anySet(bit) != on) {
        kControl.modify(bit, on ? bit : 0);
    }
}

// A status bit is cleared by writing 0 to it.
std::uint32_t takeStatus(soc::Register status) {
    const std::uint32_t bits = status.read();
    status.write(~bits);
    return bits;
}

}  // namespace

bool CalHsBusDma_t::BufferArea::allocate() {
    // One buffer more, so that all are aligned wherever the block begins.
    if (mBlock == nullptr) {
        mBlock = std::malloc((kBuffersPerQueue + 1) * kBufferSize);
    }
    mFirst = (soc::busAddress(mBlock) + kBufferSize - 1) / kBufferSize * kBufferSize;
    return mBlock != nullptr;
}

std::uint32_t CalHsBusDma_t::BufferArea::busAddress(std::uint16_t index) const {
    return mFirst + index * kBufferSize;
}

bool CalHsBusDma_t::isControllerPresent() {
    constexpr std::uint32_t kControllerId = 0x4A;
    constexpr std::uint32_t kOldestVersion = 2;
    const std::uint32_t identity = kIdentity.read();
    return kIpId.of(identity) == kControllerId && kIpVersion.of(identity) >= kOldestVersion;
}

void CalHsBusDma_t::setEnable(bool enable0, bool enable1) {
    setControlBit(soc::bit(0), enable0);
    setControlBit(soc::bit(1), enable1);
}

void CalHsBusDma_t::serviceIrq() {
    const std::uint32_t first = takeStatus(kIrqStatus1);
    counters.rxFifoFull += first & 1;
    counters.rxPacketReady += first >> 1 & 1;
    counters.rxMessageError += first >> 2 & 1;
    counters.txFifoEmpty += first >> 3 & 1;

    const std::uint32_t second = takeStatus(kIrqStatus2);
    countBits(kMessageErrors.of(second), counters.rxFifoMessageError);
    counters.rxLengthError += second >> 8 & 1;
    counters.rxBidError += second >> 9 & 1;
    countBits(kMessageDrops.of(second), counters.rxFifoMessageDrop);
}

CalHsBusDmaCounters_t CalHsBusDma_t::getCounters() {
    return counters;
}

void CalHsBusDma_t::resetCounters() {
    counters = {};
}

bool CalHsBusDma_t::takeRxDrop() {
    const std::uint32_t drop = kMessageDrops(soc::bit(mChannel));
    if (!mOpen || !kIrqStatus2.anySet(drop)) {
        return false;
    }
    // Clears this channel's flag alone: writing 1 leaves a status bit as it is.
    kIrqStatus2.write(~drop);
    ++counters.rxFifoMessageDrop.at(mChannel);
    return true;
}

bool CalHsBusDma_t::open(std::uint16_t channel) {
    mChannel = channel;
    mTxTaken.reset();
    mLastTxIndex = 0;
    mOpen = mRx.allocate() && mTx.allocate();
    for (std::uint16_t index = 0; mOpen && index < kBuffersPerQueue; ++index) {
        releaseRxBuffer(index);
    }
    return mOpen;
}

bool CalHsBusDma_t::rxEmpty() const {
    return !mOpen || kRxCount[mChannel].read(kFilledBuffers) == 0;
}

bool CalHsBusDma_t::txFull() const {
    return mOpen && kTxStatus[mChannel].anySet(kTxFull);
}

// Going round keeps a buffer untouched for as long as the transmit FIFO can hold it.
bool CalHsBusDma_t::allocTxBuffer(std::uint16_t& index, std::uint8_t*& address, std::uint32_t& size) {
    if (!mOpen || mTxTaken.all()) {
        return false;
    }
    do {
        mLastTxIndex = static_cast<std::uint16_t>((mLastTxIndex + 1) % kBuffersPerQueue);
    } while (mTxTaken[mLastTxIndex]);
    mTxTaken[mLastTxIndex] = true;
    index = mLastTxIndex;
    address = bufferAt(mTx.busAddress(index));
    size = kMaxFrameSize;
    return true;
}

bool CalHsBusDma_t::send(std::uint16_t index, std::uint32_t length) {
    if (!mOpen || index >= kBuffersPerQueue) {
        return false;
    }
    mTxTaken[index] = false;
    if (txFull() || length == 0 || length > kMaxFrameSize) {
        return false;
    }
    handOver(kTxFifo[mChannel], mTx.busAddress(index) | kDescriptorWords((length + kWordSize - 1) / kWordSize));
    return true;
}

int CalHsBusDma_t::receive(std::uint16_t& index, std::uint8_t*& address) {
    if (!mOpen) {
        return kReceiveError;
    }
    address = nullptr;
    if (rxEmpty()) {
        return 0;
    }
    const std::uint32_t descriptor = takeOver(kRxFifo[mChannel]);
    const std::uint32_t words = kDescriptorWords.of(descriptor);
    const std::uint32_t offset = (descriptor & kDescriptorAddress.mask()) - mRx.busAddress(0);
    if (offset >= kBuffersPerQueue * kBufferSize) {
        return words == 0 ? 0 : kReceiveError;
    }
    const auto filled = static_cast<std::uint16_t>(offset / kBufferSize);
    if (words == 0) {
        // The caller never learns of this buffer, so nobody else would give it back.
        releaseRxBuffer(filled);
        return 0;
    }
    index = filled;
    address = bufferAt(mRx.busAddress(filled));
    return static_cast<int>(words * kWordSize);
}

bool CalHsBusDma_t::releaseRxBuffer(std::uint16_t index) {
    if (!mOpen || index >= kBuffersPerQueue) {
        return false;
    }
    handOver(kRxFifo[mChannel], mRx.busAddress(index));
    return true;
}
