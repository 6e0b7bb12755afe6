#include "cal/eth/eth_link.h"

#include <algorithm>
#include <new>
#include <stdexcept>
#include <utility>

#include "cal/eth/descriptor_memory.h"
#include "cc/syslog/platform_log.h"
#include "soc/gem.h"
#include "soc/gpio.h"

namespace cal {
namespace {

namespace gem = soc::gem;
using eth::PortNumber;
using eth::keys::diagnostic;
using eth::keys::parameter;

constexpr std::uint32_t kReceiveRingOffset = 0x00000;
constexpr std::uint32_t kTransmitRingOffset = 0x10000;

constexpr soc::GpioPin kPhyResetPin(47);
constexpr std::uint32_t kEmptyPollsBeforeCheck = 10;

std::uint32_t* ringMemory(std::uint32_t offset) {
    return eth::descriptorMemory() + offset / sizeof(std::uint32_t);
}

bool isOwnPort(PortNumber port) {
    return port == PortNumber::Cpu || port == PortNumber::External1;
}

}  // namespace

EthLink::EthLink(const std::string& name, Reception reception) : mName(name), mCommon(name) {
    if (!gem::initialise()) {
        throw std::runtime_error("XEmacPs_CfgInitialize failed to intialize");
    }
    if (reception == Reception::Filtered) {
        mFilter = std::make_unique<eth::EthFilter>();
    }
}

EthLink::~EthLink() {
    close();
}

bool EthLink::open() {
    if (mIsOpen) {
        return true;
    }
    if (!mAllocate || !mFree || mSpeed == 0 || !mAddressLow || !mAddressHigh) {
        return false;
    }
    std::uint32_t* const receiveRing = ringMemory(kReceiveRingOffset);
    std::uint32_t* const transmitRing = ringMemory(kTransmitRingOffset);
    if (!mReceiveRing.create(receiveRing, mAllocate)) {
        mReceiveRing.drain(mFree);
        throw std::bad_alloc();
    }
    mTransmitRing.create(transmitRing);
    configureMac();
    gem::start(soc::busAddress(receiveRing), soc::busAddress(transmitRing), kRxBufferSize);
    mIsOpen = true;
    return true;
}

void EthLink::configureMac() {
    gem::setAddress(*mAddressLow, *mAddressHigh);
    gem::setSpeed(mSpeed);
    gem::setOption(mFilter ? gem::Option::MulticastHash : gem::Option::Promiscuous, true);
    gem::setOption(gem::Option::RxChecksumOffload, true);
    gem::setOption(gem::Option::TxChecksumOffload, true);
}

bool EthLink::close() {
    if (std::exchange(mIsOpen, false)) {
        if (mTransmitRing.hasFrames()) {
            gem::awaitTransmission();
        }
        gem::stop();
        mReceiveRing.drain(mFree);
        mTransmitRing.drain(mFree);
    }
    return true;
}

bool EthLink::setParameter(parameter key, std::uint32_t value) {
    switch (key) {
        case parameter::MacAddressHigh: mAddressHigh = static_cast<std::uint16_t>(value); break;
        case parameter::MacAddressLow: mAddressLow = value; break;
        case parameter::Loopback: setLoopback(value != 0); break;
        case parameter::Speed:
            mSpeed = value;
            if (value == 10 || value == 100) {
                gem::setSpeed(value);
            }
            break;
        case parameter::FullDuplex: gem::setOption(gem::Option::FullDuplex, value != 0); break;
        case parameter::RxChecksumOffload: gem::setOption(gem::Option::RxChecksumOffload, value != 0); break;
        case parameter::TxChecksumOffload: gem::setOption(gem::Option::TxChecksumOffload, value != 0); break;
        case parameter::ClearStatistics: mStatistics.clear(); break;
        case parameter::PhyReset: return setPhyResetPin(value != 0);
        default: return false;
    }
    return true;
}

// Stopping the transmitter sends it back to the start of its ring, so the ring has to start over too.
void EthLink::setLoopback(bool on) {
    const bool wasOpen = mIsOpen;
    close();
    gem::setLoopback(on);
    if (wasOpen) {
        open();
    }
}

bool EthLink::getParameter(parameter key, std::uint32_t* value) {
    const auto current = value != nullptr ? parameterValue(key) : std::nullopt;
    if (current) {
        *value = *current;
    }
    return current.has_value();
}

std::optional<std::uint32_t> EthLink::parameterValue(parameter key) const {
    switch (key) {
        case parameter::MacAddressHigh: return mAddressHigh.value_or(0);
        case parameter::MacAddressLow: return mAddressLow.value_or(0);
        case parameter::Speed: return mSpeed;
        case parameter::MaxPayload: return eth::kMaxPayload;
        case parameter::RxChecksumOffload: return gem::hasOption(gem::Option::RxChecksumOffload);
        case parameter::TxChecksumOffload: return gem::hasOption(gem::Option::TxChecksumOffload);
        case parameter::RxBufferCount: return kRingSize + 1;
        case parameter::RxBufferSize: return kRxBufferSize;
        default: return std::nullopt;
    }
}

bool EthLink::getDiagnosticCounter(diagnostic key, std::uint64_t* value) {
    return getDiagnosticCounterForPort(key, PortNumber::Cpu, value);
}

bool EthLink::setParameterForPort(parameter key, PortNumber port, std::uint32_t value) {
    return isOwnPort(port) && setParameter(key, value);
}

bool EthLink::getParameterForPort(parameter key, PortNumber port, std::uint32_t* value) {
    return isOwnPort(port) && getParameter(key, value);
}

bool EthLink::getDiagnosticCounterForPort(diagnostic key, PortNumber port, std::uint64_t* value) {
    if (value == nullptr) {
        return false;
    }
    const auto counted = isOwnPort(port) ? mStatistics.read(key) : std::nullopt;
    *value = counted.value_or(*value) + mCommon.count(key, port);
    return counted.has_value();
}

void EthLink::configureMemoryCallbacks(AllocateBuffer allocate, FreeBuffer free) {
    mAllocate = std::move(allocate);
    mFree = std::move(free);
}

bool EthLink::queueTransmit(void* handle, std::uint8_t* data, std::uint32_t length, std::uint32_t* queued,
                            eth::Segment segment, PortNumber port, std::uint8_t queue, bool noReport) {
    const bool accepted = mIsOpen && isOwnPort(port) && queue == eth::kNoQueue &&
                          mTransmitRing.add(handle, {data, length}, segment, noReport);
    if (!accepted) {
        mTransmitRing.abandonFrame();
        ++mStatistics.txDiscarded;
    }
    *queued = accepted ? 1 : 0;
    return accepted;
}

void EthLink::startTransmit() {
    if (mTransmitRing.hasFrames()) {
        gem::startTransmission();
    }
}

bool EthLink::transmit(void* handle, std::uint8_t* data, std::uint32_t length, std::uint32_t* queued,
                       eth::Segment segment, PortNumber port, std::uint8_t queue, bool noReport) {
    const bool accepted = queueTransmit(handle, data, length, queued, segment, port, queue, noReport);
    if (eth::endsFrame(segment)) {
        startTransmit();
    }
    return accepted;
}

std::uint8_t EthLink::processSent(SentPackets& done) {
    return mTransmitRing.reclaim(done);
}

int EthLink::receive(void*& handle, std::uint8_t*& data, PortNumber& port, std::uint32_t& extra) {
    handle = nullptr;
    data = nullptr;
    port = PortNumber::External1;
    extra = 0;
    if (!mIsOpen) {
        return -1;
    }
    if (!mReceiveRing.hasFrame()) {
        countEmptyPoll();
        return 0;
    }
    eth::ReceiveRing::Buffer replacement;
    if (!mAllocate(replacement.handle, replacement.data)) {
        return 0;
    }
    mEmptyPolls = 0;
    const eth::ReceiveRing::Frame frame = mReceiveRing.exchange(replacement);
    if (!isWanted(frame)) {
        mFree(frame.buffer.handle);
        ++mStatistics.rxDiscarded;
        return 0;
    }
    handle = frame.buffer.handle;
    data = frame.buffer.data;
    return static_cast<int>(frame.length);
}

bool EthLink::isWanted(const eth::ReceiveRing::Frame& frame) {
    if (frame.length < eth::kHeaderSize) {
        return false;
    }
    eth::eth_addr destination;
    std::copy_n(frame.buffer.data, destination.size(), destination.begin());
    return !mFilter || !eth::isGroupAddress(destination) || destination == eth::kBroadcastAddress ||
           mFilter->accepts(destination);
}

// Under load the MAC's receiver can lock up after it has run out of buffers.
void EthLink::countEmptyPoll() {
    if (++mEmptyPolls <= kEmptyPollsBeforeCheck) {
        return;
    }
    mEmptyPolls = 0;
    if (const auto status = gem::receiverFault()) {
        platformLine(4) << "Reset " << mName << " RX - possible lock-up " << *status;
        gem::restartReceiver(*status);
    }
}

bool EthLink::enableMulticastGroup(const eth::eth_addr& group) {
    return mFilter && mFilter->enableMulticastAddress(group);
}

bool EthLink::disableMulticastGroup(const eth::eth_addr& group) {
    return mFilter && mFilter->disableMulticastAddress(group);
}

bool EthLink::phyWrite(std::uint32_t phyAddress, std::uint32_t reg, std::uint16_t value) {
    const bool written = gem::mdioWrite(phyAddress, reg, value);
    if (!written) {
        ++mStatistics.phyWriteErrors;
    }
    return written;
}

bool EthLink::phyRead(std::uint32_t phyAddress, std::uint32_t reg, std::uint16_t* value) {
    const auto result = gem::mdioRead(phyAddress, reg);
    if (!result) {
        ++mStatistics.phyReadErrors;
        return false;
    }
    *value = *result;
    return true;
}

bool EthLink::setPhyResetPin(bool level) {
    kPhyResetPin.makeOutput(level);
    return true;
}

}  // namespace cal
