// What the four management protocols share: a broadcast stream, the frame header, and a periodic timer.
//
// All runs on the reactor thread. What a frame or a tick makes a protocol throw is logged, and the protocol goes on.
#pragma once

#include <atomic>
#include <chrono>

#include "cc/syslog/syslog.h"
#include "cmb/async/async_timer.h"
#include "cmb/hsnwm/protocols/pdu_fields.h"
#include "cmb/streams/async_hs_bus_stream.h"

namespace cmb::hsnwm {

// What each protocol is built from.
struct ProtocolContext {
    mim::IMim& mim;
    cc::syslog::ISyslog& syslog;
    async::IAsyncTimerProvider& timers;
    streams::StreamStore& streamStore;
    std::string muxStreamName;
    LoggerPtr logger;
    NodeRole role;
    Uid localNode;
};

class NetworkManagementProtocol {
public:
    NetworkManagementProtocol(const NetworkManagementProtocol&) = delete;
    NetworkManagementProtocol& operator=(const NetworkManagementProtocol&) = delete;
    virtual ~NetworkManagementProtocol() = default;

    // Discards what was received and not yet handled. A stopped protocol still listens, but sends nothing.
    void start();
    void stop();

protected:
    using Header = hostinfra::link::hsbusHeader_t;
    using Priority = hostinfra::link::HsBusHeaderPriorityLevel;

    NetworkManagementProtocol(const ProtocolContext& context, const char* name, std::uint16_t broadcastFid,
                              hostinfra::link::L3ProtocolId_t protocol);

    virtual void onStart() = 0;
    virtual void onStop() = 0;
    virtual void handleTimeout() = 0;
    virtual void handleMessage(const Header& header, cc::ByteView payload) = 0;
    // The final class's destructor begins with this, so that no callback finds the object half destroyed.
    void detach();

    // While the stream has not taken the last frame, which the next would replace.
    [[nodiscard]] bool isBusy() const { return !mTxRing.empty(); }

    // Throws std::invalid_argument if the PDU is longer than a frame's payload.
    template <typename Pdu>
    void sendMessage(const Pdu& pdu, std::uint16_t dstFid, std::uint8_t hop = hostinfra::link::kHopAnywhere,
                     Priority priority = Priority::Default) {
        std::array<std::uint8_t, hostinfra::link::kMaxPayloadSize> buffer;
        cc::ByteWriter payload(buffer);
        pdu.encode(payload);
        sendFrame({.dstFid = dstFid, .hop = hop, .priority = priority}, payload);
    }

    // With the destination as the source too.
    template <typename Pdu>
    void broadcast(const Pdu& pdu, std::uint16_t fid) {
        setSourceFid(fid);
        sendMessage(pdu, fid);
    }

    void setSourceFid(std::uint16_t fid) { mStream->setSourceFid(fid); }
    void setHandledFids(std::initializer_list<std::uint16_t> fids) { mStream->setAcceptedFids(fids); }

    // The first tick comes at once.
    void startTimer() { mTimer->start(std::chrono::milliseconds(0), mPeriod); }
    void stopTimer() { mTimer->stop(); }
    [[nodiscard]] bool isTimerRunning() const { return mTimer->isRunning(); }
    // Takes the control's interval and obeys its command.
    void controlTimer(const ControlPdu& control);
    [[nodiscard]] std::chrono::milliseconds period() const { return mPeriod; }

    const LoggerPtr mLogger;
    const NodeRole mRole;
    const Uid mLocalNode;

private:
    void sendFrame(Header header, const cc::ByteWriter& payload);
    [[nodiscard]] cc::ByteView readPdu();
    void onRead();
    void onWrite();
    void onExcept();

    std::unique_ptr<streams::AsyncHsBusStream> mStream;
    ByteRing mTxRing = makeByteRing(cal::hsbus::kMaxFrameSize);
    ByteRing mRxRing = makeByteRing(hostinfra::link::kMaxReceivedSize);
    std::atomic<bool> mStarted{false};
    std::chrono::milliseconds mPeriod{100};
    std::unique_ptr<async::IAsyncTimer> mTimer;
    std::array<std::unique_ptr<mim::ISubscriber>, 3> mListeners;
};

}  // namespace cmb::hsnwm
