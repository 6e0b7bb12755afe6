#include "cmb/streams/async_hs_bus_mux_stream.h"

#include <array>
#include <system_error>

#include "cc/text.h"
#include "cmb/async/guarded.h"
#include "cmb/streams/async_hs_bus_stream.h"
#include "soc/global_timer.h"

namespace cmb::streams {
namespace {

using namespace hostinfra::link;

// The hardware flags a loss, and does not count the frames: a line and its count tell the polls that found the flag.
constexpr char kBufferless[] = "AsyncHsBusMuxStream::onRead(): frames lost for want of a receive buffer";

[[noreturn]] void throwLinkError(const std::string& text) {
    throw std::system_error(std::make_error_code(std::errc::io_error), text);
}

}  // namespace

AsyncHsBusMuxStream::AsyncHsBusMuxStream(const std::string& name, mim::IMim& mim,
                                         std::shared_ptr<cc::syslog::ILogger> logger, ILink& link)
    : PolledPduStream(name, mim),
      mLink(link),
      mLogger(std::move(logger)),
      mReceiveErrors(soc::uptime),
      mUnclaimedFrames(soc::uptime),
      mBufferless(soc::uptime),
      mReadListener(mReadNotifier.setListener([this] { onRead(); })),
      mWriteListener(mWriteNotifier.setListener([this] { async::runGuarded(*mLogger, "", [this] { onWrite(); }); })),
      mExceptListener(mExceptNotifier.setListener([this] { onExcept(); })) {
    mLink.acquire();
    mReadNotifier.request();
    mExceptNotifier.request();
}

AsyncHsBusMuxStream::~AsyncHsBusMuxStream() {
    mReceiveErrors.end(*mLogger, cc::syslog::kLevelError) << "AsyncHsBusMuxStream::readLink(): Receive errors";
    mUnclaimedFrames.end(*mLogger, cc::syslog::kLevelWarning) << "AsyncHsBusMuxStream::onRead() dropped packets";
    mBufferless.end(*mLogger, cc::syslog::kLevelWarning) << kBufferless;
    mReadListener.reset();
    mWriteListener.reset();
    mExceptListener.reset();
    for (AsyncHsBusStream* stream : mStreams) {
        stream->mMux = nullptr;
    }
    mLink.release();
}

void AsyncHsBusMuxStream::run(std::uint32_t /*argument*/) {
    if (readAvail()) {
        mReadNotifier.ready();
    }
    if (writeAvail()) {
        mWriteNotifier.ready();
    }
    if (exceptAvail()) {
        mExceptNotifier.ready();
    }
}

void AsyncHsBusMuxStream::addStream(AsyncHsBusStream* stream) {
    if (!hasStream(stream)) {
        mStreams.push_back(stream);
    }
}

void AsyncHsBusMuxStream::removeStream(AsyncHsBusStream* stream) {
    std::erase(mStreams, stream);
}

bool AsyncHsBusMuxStream::hasStream(const AsyncHsBusStream* stream) const {
    return std::find(mStreams.begin(), mStreams.end(), stream) != mStreams.end();
}

std::uint32_t AsyncHsBusMuxStream::mtu() const {
    return cal::hsbus::kMaxFrameSize;
}

// One FIFO's worth at most, so that a flood cannot keep the reactor from the streams' readers.
void AsyncHsBusMuxStream::onRead() {
    for (unsigned taken = 0; taken < cal::hsbus::kBuffersPerQueue && readAvail(); ++taken) {
        readLink();
    }
    if (mLink.takeReceiveDrops()) {
        mBufferless.note(*mLogger, cc::syslog::kLevelWarning) << kBufferless;
    }
    mReadNotifier.request();
}

void AsyncHsBusMuxStream::readLink() {
    std::uint16_t index = 0;
    std::uint8_t* buffer = nullptr;
    const int result = mLink.receive(index, buffer);
    if (result < 0 || result > static_cast<int>(kMaxReceivedSize)) {
        mReceiveErrors.note(*mLogger, cc::syslog::kLevelError)
            << "AsyncHsBusMuxStream::readLink(): Receive error: " << result;
    } else if (result > static_cast<int>(kReceiveHeaderSize)) {
        dispatch({buffer, static_cast<std::size_t>(result)});
    }
    if (result > 0) {
        mLink.releaseRxBuffer(index);
    }
}

void AsyncHsBusMuxStream::dispatch(cc::ByteView received) {
    ++mCounters.receivedFrames;
    mCounters.receivedBytes += received.size();
    cc::ByteReader reader(received);
    const hsbusHeader_t header = parseHsBusHeader(reader);

    for (AsyncHsBusStream* stream : mStreams) {
        const std::uint16_t before = stream->address().dstFid;
        if (!stream->bindTo(header)) {
            continue;
        }
        auto line = mLogger->makeLine2();
        line << "AsyncHsBusStream(name=" << stream->getName() << ", srcFid = " << header.dstFid
             << ") CONNECTED to dstFid = " << header.srcFid;
        if (before != AsyncHsBusStream::kListening) {
            line << " in place of silent dstFid = " << before;
        }
    }
    for (AsyncHsBusStream* stream : mStreams) {
        if (stream->matches(header)) {
            stream->storeBuffer(header, received);
            return;
        }
    }
    mUnclaimedFrames.note(*mLogger, cc::syslog::kLevelWarning)
        << "AsyncHsBusMuxStream::onRead() dropped packet: " << header.srcFid << " , " << header.dstFid << " , "
        << static_cast<unsigned>(header.protocolId);
}

void AsyncHsBusMuxStream::onWrite() {
    // Whatever becomes of this pass, another must follow: for what stays queued, or to tell the writers of the room.
    const bool dataWaits = std::any_of(mStreams.begin(), mStreams.end(),
                                       [](const AsyncHsBusStream* stream) { return !stream->mTxQueue.empty(); });
    if (dataWaits || mLink.txFull()) {
        mWriteNotifier.request();
    }
    for (AsyncHsBusStream* stream : mStreams) {
        if (mLink.txFull()) {
            return;
        }
        sendOneOf(*stream);
    }
}

void AsyncHsBusMuxStream::sendOneOf(AsyncHsBusStream& stream) {
    std::array<std::uint8_t, cal::hsbus::kMaxFrameSize> storage;
    const cc::ByteView frame = stream.nextFrame(storage);
    if (frame.empty()) {
        stream.mWriteNotifier.ready();
        return;
    }
    std::uint32_t written = 0;
    if (!mLink.write(frame, written)) {
        throwLinkError("AsyncHsBusMuxStream::write ILink send error.");
    }
    if (written != frame.size()) {
        throwLinkError(
            cc::concat("AsyncHsBusMuxStream::write ILink only sent ", written, "bytes of ", frame.size(), "bytes "));
    }
    ++mCounters.sentFrames;
    mCounters.sentBytes += frame.size();
    stream.frameSent();
}

void AsyncHsBusMuxStream::onExcept() {
    for (AsyncHsBusStream* stream : mStreams) {
        stream->mExceptNotifier.ready();
    }
}

}  // namespace cmb::streams
