#include "cmb/streams/async_hs_bus_stream.h"

#include "cc/text.h"
#include "cmb/streams/async_hs_bus_mux_stream.h"

namespace cmb::streams {
namespace {

using namespace hostinfra::link;

constexpr std::size_t kWordSize = 4;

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
    : PolledPduStream(name, mim), mTxQueue(bufferSize), mRxQueue(bufferSize), mLogger(std::move(logger)) {}

AsyncHsBusStream::~AsyncHsBusStream() {
    if (mMux != nullptr) {
        mMux->removeStream(this);
    }
}

void AsyncHsBusStream::connect(IAsyncHsBusMuxStream& mux, const Address& address) {
    mAddress = address;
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
    if (!header.l3Connect || mAddress.dstFid != kListening || mAddress.srcFid != header.dstFid) {
        return false;
    }
    mAddress.dstFid = header.srcFid;
    return true;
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
        mLogger->makeLine4() << "AsyncHsBusStream(srcFid=" << mAddress.srcFid << ", dstFid=" << mAddress.dstFid
                             << ")::storeBuffer rxBuf.capacity(" << mRxQueue.capacity()
                             << ") to small dropped data. Bytes2Copy=" << pdu.size() + 1
                             << ", l3Length=" << header.l3Length << ", freeSpace=" << mRxQueue.freeBytes();
        return;
    }
    ++mCounters.receivedPdus;
    mCounters.receivedBytes += pdu.size();
    mReadNotifier.ready();
}

bool AsyncHsBusStream::isWellFormed(const hsbusHeader_t& header, std::size_t receivedSize) const {
    const std::size_t expectedSize = kReceiveHeaderSize + (header.l3Length + kWordSize - 1) / kWordSize * kWordSize;
    if (header.protocolId != mAddress.protocol) {
        mLogger->makeLine5() << "AsyncHsBusStream::storeBuffer dropped packet";
        return false;
    }
    if (receivedSize < expectedSize) {
        mLogger->makeLine5() << "AsyncHsBusStream::storeBuffer malformed l3Length(" << header.l3Length << ") + header("
                             << kWordSize << ") > buf.size(" << receivedSize << ")";
    } else if (receivedSize > expectedSize) {
        mLogger->makeLine5() << "AsyncHsBusStream::storeBuffer expected packet oriented ILink, 1. msg.size="
                             << header.l3Length + kHeaderSize << " read, but buf.size=" << receivedSize
                             << " indicates byte oriented ILink";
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
