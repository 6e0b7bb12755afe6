#include "cmb/hsnwm/protocols/network_management_protocol.h"

#include <gsl/util>

#include "cmb/async/guarded.h"
#include "cmb/streams/async_hs_bus_stream_factory.h"

namespace cmb::hsnwm {
namespace {

using namespace hostinfra::link;

constexpr const char* kFailure = "NetworkManagementProtocol: ";

std::unique_ptr<streams::AsyncHsBusStream> createBroadcastStream(const ProtocolContext& context, std::uint16_t fid,
                                                                 L3ProtocolId_t protocol) {
    constexpr std::uint32_t kBufferSize = 4096;
    auto stream = streams::AsyncHsBusStreamFactory::create("BroadcastHsBusStream_FID" + std::to_string(fid),
                                                           context.mim, context.syslog, context.streamStore,
                                                           context.muxStreamName, fid, fid, protocol, L3Connect_t::Off,
                                                           kBufferSize, streams::AsyncHsBusStream::CarryHeader::Yes);
    stream->mConnectHandler();
    return stream;
}

}  // namespace

NetworkManagementProtocol::NetworkManagementProtocol(const ProtocolContext& context, const char* name,
                                                     std::uint16_t broadcastFid, L3ProtocolId_t protocol)
    : mLogger(context.logger),
      mRole(context.role),
      mLocalNode(context.localNode),
      mStream(createBroadcastStream(context, broadcastFid, protocol)),
      mTimer(
          context.timers.create(name, [this] { async::runGuarded(*mLogger, kFailure, [this] { handleTimeout(); }); })),
      mListeners{
          mStream->readNotifier().setListener([this] { onRead(); }),
          mStream->writeNotifier().setListener(
              [this] { async::runGuarded(*mLogger, kFailure, [this] { onWrite(); }); }),
          mStream->exceptNotifier().setListener([this] { onExcept(); }),
      } {
    mStream->readNotifier().request();
    mStream->exceptNotifier().request();
}

void NetworkManagementProtocol::detach() {
    mListeners = {};
    mTimer.reset();
}

void NetworkManagementProtocol::start() {
    if (mStarted) {
        return;
    }
    mTxRing.clear();
    while (!readPdu().empty()) {
    }
    mStarted = true;
    onStart();
}

void NetworkManagementProtocol::stop() {
    if (mStarted.exchange(false)) {
        onStop();
    }
}

void NetworkManagementProtocol::controlTimer(const ControlPdu& control) {
    // The timer refuses anything longer, and would then refuse every later start too.
    constexpr std::chrono::milliseconds kLongestPeriod = std::chrono::hours(24);
    if (control.intervalMs != 0) {
        mPeriod = std::min(std::chrono::milliseconds(control.intervalMs), kLongestPeriod);
    }
    if (control.command == ControlPdu::Command::Stop) {
        stopTimer();
    } else if (control.command == ControlPdu::Command::Start || (control.intervalMs != 0 && isTimerRunning())) {
        mTimer->start(mPeriod, mPeriod);
    }
}

void NetworkManagementProtocol::sendFrame(Header header, const cc::ByteWriter& payload) {
    if (!payload.ok()) {
        throw std::invalid_argument("Invalid send buffer");
    }
    header.srcFid = mStream->address().srcFid;
    header.protocolId = mStream->address().protocol;
    header.l3Length = static_cast<std::uint16_t>(payload.position());
    std::array<std::uint8_t, cal::hsbus::kMaxFrameSize> buffer;
    cc::ByteWriter frame(buffer);
    writeHsBusHeader(frame, header);
    const cc::ByteView bytes = frame.bytes(payload.written()).written();

    mTxRing.clear();
    mTxRing.insert(mTxRing.end(), bytes.begin(), bytes.end());
    onWrite();
}

cc::ByteView NetworkManagementProtocol::readPdu() {
    mRxRing.clear();
    mStream->read(mRxRing);
    return {mRxRing.linearize(), mRxRing.size()};
}

void NetworkManagementProtocol::onRead() {
    for (cc::ByteView pdu = readPdu(); !pdu.empty(); pdu = readPdu()) {
        cc::ByteReader reader(pdu);
        const Header header = parseHsBusHeader(reader);
        async::runGuarded(*mLogger, kFailure, [&] { handleMessage(header, reader.rest()); });
    }
    mStream->readNotifier().request();
}

void NetworkManagementProtocol::onWrite() {
    if (!mStarted || mTxRing.empty()) {
        return;
    }
    // A frame that is left over needs another try even if the link fails meanwhile.
    const auto askAgain = gsl::finally([this] {
        if (isBusy()) {
            mStream->writeNotifier().request();
        }
    });
    mStream->write(mTxRing);
}

void NetworkManagementProtocol::onExcept() {
    if (!mStarted) {
        return;
    }
    const std::ios_base::iostate state = mStream->rdstate();
    mStream->clear(state);
    mStream->exceptNotifier().request();
    mLogger->makeLine5() << "NetworkManagementProtocol: Stream exception, state=" << static_cast<int>(state);
}

}  // namespace cmb::hsnwm
