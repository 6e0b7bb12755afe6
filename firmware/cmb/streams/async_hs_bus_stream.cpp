#include "cmb/streams/async_hs_bus_stream.h"

#include <algorithm>
#include <utility>

#include "cc/text.h"
#include "cmb/streams/async_hs_bus_mux_stream.h"
#include "soc/global_timer.h"

namespace cmb::streams {
namespace {

using namespace hostinfra::link;

constexpr std::size_t kWordSize = 4;

// The kinds of the frames that a stream drops, as their lines begin.
constexpr char kOtherProtocol[] = "AsyncHsBusStream::storeBuffer dropped packet";
constexpr char kShorterThanItsLength[] = "AsyncHsBusStream::storeBuffer malformed l3Length";
constexpr char kLongerThanItsLength[] = "AsyncHsBusStream::storeBuffer expected packet oriented ILink";

L3ProtocolId_t counterpartOf(L3ProtocolId_t protocol) {
    switch (protocol) {
        case L3ProtocolId_t::Kermit9: return L3ProtocolId_t::Kermit10;
        case L3ProtocolId_t::Kermit10: return L3ProtocolId_t::Kermit9;
        default: return protocol;
    }
}

bool isPointToPoint(L3ProtocolId_t protocol) {
    return counterpartOf(protocol) != protocol;
}

}  // namespace

AsyncHsBusStream::AsyncHsBusStream(const std::string& name, mim::IMim& mim, std::shared_ptr<cc::syslog::ILogger> logger,
                                   std::uint32_t bufferSize)
    : PolledPduStream(name, mim),
      mMim(mim),
      mTxQueue(bufferSize),
      mRxQueue(bufferSize),
      mLogger(std::move(logger)),
      mOtherProtocol(soc::uptime),
      mShorterThanItsLength(soc::uptime),
      mLongerThanItsLength(soc::uptime),
      mQueueFull(soc::uptime) {}

// A stream closes as soon as its peer's route takes its place, so a flood's last drops would otherwise go untold.
AsyncHsBusStream::~AsyncHsBusStream() {
    mSilence.reset();
    if (mMux != nullptr) {
        mMux->removeStream(this);
    }
    mOtherProtocol.end(*mLogger, cc::syslog::kLevelError) << kOtherProtocol;
    mShorterThanItsLength.end(*mLogger, cc::syslog::kLevelError) << kShorterThanItsLength;
    mLongerThanItsLength.end(*mLogger, cc::syslog::kLevelError) << kLongerThanItsLength;
    queueFullLine(mQueueFull.end(*mLogger, cc::syslog::kLevelWarning));
}

void AsyncHsBusStream::connect(IAsyncHsBusMuxStream& mux, const Address& address) {
    mAddress = address;
    mListens = address.dstFid == kListening;
    mAcceptedFids = {address.srcFid};
    mMux = &mux;
    mux.addStream(this);
}

bool AsyncHsBusStream::exceptAvail() const {
    return mMux != nullptr && mMux->exceptAvail();
}

std::uint32_t AsyncHsBusStream::mtu() const {
    return carriesHeader() ? cal::hsbus::kMaxFrameSize : std::uint32_t{kMaxPayloadSize};
}

void AsyncHsBusStream::read(ByteRing& buffer) {
    if (mRxQueue.empty()) {
        return;
    }
    if (buffer.reserve() < mRxQueue.frontSize()) {
        throw StreamBufException(cc::concat("AsyncHsBusStream::read buf capacity=", buffer.reserve(),
                                            " < pduLength=", mRxQueue.frontSize()));
    }
    mRxQueue.copyFront(std::back_inserter(buffer));
    mRxQueue.pop();
}

void AsyncHsBusStream::write(ByteRing& buffer) {
    if (mMux == nullptr) {
        throw std::logic_error("AsyncHsBusStream::write " + mName + " is not connected");
    }
    if (buffer.size() > mtu()) {
        throw StreamBufException(cc::concat("AsyncHsBusStream::write buf=", buffer.size(), " > MTU size=", mtu()));
    }
    mCounters.transmitPeak = std::max(mCounters.transmitPeak, mTxQueue.usedBytes() + buffer.size());
    if (mTxQueue.push(buffer)) {
        buffer.clear();
    }
    mMux->write(buffer);
}

bool AsyncHsBusStream::bindTo(const hsbusHeader_t& header) {
    if (!header.l3Connect || !mListens || mAddress.srcFid != header.dstFid || header.srcFid == kListening) {
        return false;
    }
    if (mAddress.dstFid != kListening && (header.srcFid == mAddress.dstFid || !peerHasGone())) {
        return false;
    }
    if (mAddress.dstFid != kListening) {
        mTxQueue.clear();
        mRxQueue.clear();
    }
    mAddress.dstFid = header.srcFid;
    ++mPeerNumber;
    mPeerHeard = false;
    countSilence();
    return true;
}

void AsyncHsBusStream::notePeerHeard() {
    if (!mListens || mAddress.dstFid == kListening) {
        return;
    }
    mPeerHeard = true;
    if (peerHasGone()) {
        countSilence();
    }
}

// Without a timer the peer keeps the stream, as if it never fell silent: the read path throws nothing.
void AsyncHsBusStream::countSilence() {
    mSilentTicks = 0;
    try {
        if (!mSilence) {
            mSilence = async::AsyncTimerProvider(mMim).create(mName + ":Silence", [this] { onSilenceTick(); });
        }
        const auto tick = std::max(mPeerSilence / kSilenceTicks, std::chrono::milliseconds{1});
        mSilence->start(tick, tick);
    } catch (const std::exception& error) {
        mLogger->makeLine5() << "AsyncHsBusStream(srcFid=" << mAddress.srcFid << ", dstFid=" << mAddress.dstFid
                             << ") cannot count its peer's silence: " << error.what();
    }
}

// Once the peer counts as gone the timer stops: only a frame can change that.
void AsyncHsBusStream::onSilenceTick() {
    mSilentTicks = std::exchange(mPeerHeard, false) ? 0 : mSilentTicks + 1;
    if (peerHasGone()) {
        mSilence->stop();
    }
}

bool AsyncHsBusStream::matches(const hsbusHeader_t& header) const {
    if (std::find(mAcceptedFids.begin(), mAcceptedFids.end(), header.dstFid) == mAcceptedFids.end()) {
        return false;
    }
    return !isPointToPoint(header.protocolId) ||
           (mAddress.dstFid == header.srcFid && mAddress.protocol == header.protocolId);
}

void AsyncHsBusStream::storeBuffer(const hsbusHeader_t& header, cc::ByteView received) {
    if (!isWellFormed(header, received.size())) {
        ++mCounters.droppedFrames;
        return;
    }
    const cc::ByteView pdu =
        received.first(kReceiveHeaderSize + header.l3Length).subspan(carriesHeader() ? 0 : kReceiveHeaderSize);
    mCounters.receivePeak = std::max(mCounters.receivePeak, mRxQueue.usedBytes() + pdu.size() + 1);
    if (!mRxQueue.push(pdu)) {
        ++mCounters.droppedFrames;
        queueFullLine(mQueueFull.note(*mLogger, cc::syslog::kLevelWarning))
            << ". Bytes2Copy=" << pdu.size() + 1 << ", l3Length=" << header.l3Length
            << ", freeSpace=" << mRxQueue.freeBytes();
        return;
    }
    ++mCounters.receivedPdus;
    mCounters.receivedBytes += pdu.size();
    mReadNotifier.ready();
}

cc::syslog::DropReport::Line AsyncHsBusStream::queueFullLine(cc::syslog::DropReport::Line line) const {
    line << "AsyncHsBusStream(srcFid=" << mAddress.srcFid << ", dstFid=" << mAddress.dstFid
         << ")::storeBuffer rxBuf.capacity(" << mRxQueue.capacity() << ") to small dropped data";
    return line;
}

bool AsyncHsBusStream::isWellFormed(const hsbusHeader_t& header, std::size_t receivedSize) {
    const std::size_t expectedSize = kReceiveHeaderSize + (header.l3Length + kWordSize - 1) / kWordSize * kWordSize;
    if (header.protocolId != mAddress.protocol) {
        mOtherProtocol.note(*mLogger, cc::syslog::kLevelError) << kOtherProtocol;
        return false;
    }
    if (receivedSize < expectedSize) {
        mShorterThanItsLength.note(*mLogger, cc::syslog::kLevelError)
            << kShorterThanItsLength << "(" << header.l3Length << ") + header(" << kWordSize << ") > buf.size("
            << receivedSize << ")";
    } else if (receivedSize > expectedSize) {
        mLongerThanItsLength.note(*mLogger, cc::syslog::kLevelError)
            << kLongerThanItsLength << ", 1. msg.size=" << header.l3Length + kHeaderSize
            << " read, but buf.size=" << receivedSize << " indicates byte oriented ILink";
    }
    return receivedSize == expectedSize;
}

cc::ByteView AsyncHsBusStream::nextFrame(cc::ByteSpan storage) {
    // A frame without payload never goes on the bus.
    while (!mTxQueue.empty() && mTxQueue.frontSize() <= (carriesHeader() ? kHeaderSize : 0)) {
        mTxQueue.pop();
    }
    if (mTxQueue.empty()) {
        return {};
    }
    cc::ByteWriter frame(storage);
    if (!carriesHeader()) {
        writeHsBusHeader(frame, {.dstFid = mAddress.dstFid,
                                 .srcFid = mAddress.srcFid,
                                 .l3Connect = mAddress.l3Connect == L3Connect_t::On,
                                 .protocolId = counterpartOf(mAddress.protocol),
                                 .l3Length = static_cast<std::uint16_t>(mTxQueue.frontSize())});
    }
    mTxQueue.copyFront(frame.take(mTxQueue.frontSize()).begin());
    return frame.written();
}

void AsyncHsBusStream::frameSent() {
    ++mCounters.sentPdus;
    mCounters.sentBytes += mTxQueue.frontSize();
    mTxQueue.pop();
}

}  // namespace cmb::streams
