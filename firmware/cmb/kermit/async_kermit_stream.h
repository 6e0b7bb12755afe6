// A packet stream whose every PDU travels as one Kermit file (docs/kermit.md). For the reactor thread only.
//
// The rx stream brings the peer's files and takes our acknowledgements; the tx stream does the opposite. When the peer
// stops answering, the PDU is dropped and the except notifier fires. The lower streams hear of each packet that the
// engines take, and when they give themselves to a new peer, both engines start anew for it.
#pragma once

#include <limits>
#include <vector>

#include "cmb/async/polled_mim_notifier.h"
#include "cmb/kermit/kermit.h"
#include "cmb/kermit/kermit_io_adapter.h"

namespace cmb::streams {

class AsyncKermitStream final : public IAsyncPDUStream {
public:
    // Nothing else may be called before `setup`.
    AsyncKermitStream(const std::string& name, mim::IMim& mim, std::chrono::milliseconds receiveTimeout,
                      std::shared_ptr<cc::syslog::ILogger> logger);

    // At most `maxQueueSize` PDUs wait in each direction.
    void setup(std::unique_ptr<IAsyncPDUStream> rx, std::unique_ptr<IAsyncPDUStream> tx, std::size_t maxQueueSize);

    // A PDU that does not fit stays. None is larger than a route's frame.
    void read(ByteRing& buffer) override;
    void write(ByteRing& buffer) override;
    [[nodiscard]] std::uint32_t mtu() const override { return std::numeric_limits<std::int32_t>::max(); }

    [[nodiscard]] bool readAvail() const override { return mRxAdapter->doneCount() > 0; }
    [[nodiscard]] bool writeAvail() const override { return !mTxAdapter->isFileQueueFull(); }
    [[nodiscard]] bool exceptAvail() const override;

    async::INotifier& readNotifier() override { return mReadNotifier; }
    async::INotifier& writeNotifier() override { return mWriteNotifier; }
    async::INotifier& exceptNotifier() override { return mExceptNotifier; }

    void setstate(std::ios_base::iostate /*state*/) override {}
    void clear(std::ios_base::iostate /*state*/) override {}
    [[nodiscard]] std::ios_base::iostate rdstate() const override { return std::ios_base::goodbit; }

private:
    // Both engines start anew, and what was queued for the last peer is dropped, if a lower stream has another peer.
    void followPeer();
    // Tells the lower streams that the peer was heard if `engine` took a packet since it had taken `before`.
    void reportHeard(const hostinfra::Kermit& engine, std::uint32_t before);
    void onStreamRxRead();
    void onStreamTxRead();
    void onStreamTxWrite();
    void onKermitTxTimeout();
    void sendNext();
    // Logs `done` or `running`, the handler's lines for an idle and a busy sender.
    void reportTxState(const char* done, const char* running);

    std::shared_ptr<cc::syslog::ILogger> mLogger;
    async::AsyncTimerProvider mTimers;
    std::chrono::milliseconds mReceiveTimeout;
    std::string mName;
    std::unique_ptr<IAsyncPDUStream> mRxStream;
    std::unique_ptr<IAsyncPDUStream> mTxStream;
    // Each belongs to its `Kermit`.
    KermitIOAdapter* mRxAdapter = nullptr;
    KermitIOAdapter* mTxAdapter = nullptr;
    std::unique_ptr<hostinfra::Kermit> mKermitRx;
    std::unique_ptr<hostinfra::Kermit> mKermitTx;
    async::PolledMimNotifier mReadNotifier;
    async::PolledMimNotifier mWriteNotifier;
    async::PolledMimNotifier mExceptNotifier;
    std::vector<std::unique_ptr<mim::ISubscriber>> mListeners;
    std::pair<std::uint32_t, std::uint32_t> mPeerNumbers;
};

}  // namespace cmb::streams
