#include "cmb/kermit/async_kermit_stream.h"

#include <utility>

#include "cc/text.h"

namespace cmb::streams {
namespace {

constexpr const char* kFileName = "streamfile";

}  // namespace

AsyncKermitStream::AsyncKermitStream(const std::string& name, mim::IMim& mim, std::chrono::milliseconds receiveTimeout,
                                     std::shared_ptr<cc::syslog::ILogger> logger)
    : mLogger(std::move(logger)),
      mTimers(mim),
      mReceiveTimeout(receiveTimeout),
      mName(name),
      mReadNotifier(mim, name + ":Read"),
      mWriteNotifier(mim, name + ":Write"),
      mExceptNotifier(mim, name + ":Except") {}

void AsyncKermitStream::setup(std::unique_ptr<IAsyncPDUStream> rx, std::unique_ptr<IAsyncPDUStream> tx,
                              std::size_t maxQueueSize) {
    mRxStream = std::move(rx);
    mTxStream = std::move(tx);
    auto rxAdapter = std::make_unique<KermitIOAdapter>(*mRxStream, mName + " KermitIOAdapterRx", maxQueueSize);
    auto txAdapter = std::make_unique<KermitIOAdapter>(*mTxStream, mName + " KermitIOAdapterTx", maxQueueSize);
    mRxAdapter = rxAdapter.get();
    mTxAdapter = txAdapter.get();
    mKermitRx = std::make_unique<hostinfra::Kermit>("KermitRx", mLogger, std::move(rxAdapter), nullptr, nullptr,
                                                    std::chrono::milliseconds(0));
    mKermitTx = std::make_unique<hostinfra::Kermit>(
        "KermitTx", mLogger, std::move(txAdapter), &mTimers, [this] { onKermitTxTimeout(); }, mReceiveTimeout);
    mPeerNumbers = {mRxStream->peerNumber(), mTxStream->peerNumber()};

    const auto listen = [this](async::INotifier& notifier, void (AsyncKermitStream::*handler)()) {
        mListeners.push_back(notifier.setListener([this, handler] { (this->*handler)(); }));
        notifier.request();
    };
    listen(mRxStream->readNotifier(), &AsyncKermitStream::onStreamRxRead);
    listen(mTxStream->readNotifier(), &AsyncKermitStream::onStreamTxRead);
    listen(mTxStream->writeNotifier(), &AsyncKermitStream::onStreamTxWrite);
}

void AsyncKermitStream::read(ByteRing& buffer) {
    if (!readAvail()) {
        return;
    }
    if (buffer.reserve() < mRxAdapter->nextDoneSize()) {
        throw StreamBufException(cc::concat("AsyncKermitStream::read buf spaceAvailable=", buffer.reserve(),
                                            " < pduLength=", mRxAdapter->nextDoneSize()));
    }
    mRxAdapter->popFileData(buffer);
    if (readAvail()) {
        mReadNotifier.ready();
    }
}

void AsyncKermitStream::write(ByteRing& buffer) {
    mTxAdapter->pushFile(buffer);
    if (!mKermitTx->isIdle()) {
        mLogger->makeLine1() << "write(): !mTXDone";
    }
    sendNext();
}

bool AsyncKermitStream::exceptAvail() const {
    return mRxStream->exceptAvail() || mTxStream->exceptAvail() || mKermitTx->hasFailed();
}

void AsyncKermitStream::followPeer() {
    const std::pair peers{mRxStream->peerNumber(), mTxStream->peerNumber()};
    if (std::exchange(mPeerNumbers, peers) == peers) {
        return;
    }
    mLogger->makeLine2() << "a new peer: its Kermit transfers start anew";
    mKermitRx->forgetPeer();
    mKermitTx->forgetPeer();
    mRxAdapter->forgetPeer();
    mTxAdapter->forgetPeer();
}

void AsyncKermitStream::reportHeard(const hostinfra::Kermit& engine, std::uint32_t before) {
    if (engine.packetsTaken() != before) {
        mRxStream->notePeerHeard();
        mTxStream->notePeerHeard();
    }
}

// Both read handlers go on until the lower stream is empty, because it announces each arrival only once.
void AsyncKermitStream::onStreamRxRead() {
    followPeer();
    const std::uint32_t before = mKermitRx->packetsTaken();
    try {
        while (mRxStream->readAvail()) {
            mKermitRx->run();
        }
    } catch (const std::exception& error) {
        mLogger->makeLine5() << "mKermitRx->run() throws: " << error.what();
    }
    reportHeard(*mKermitRx, before);
    if (readAvail()) {
        mReadNotifier.ready();
    }
    mRxStream->readNotifier().request();
}

void AsyncKermitStream::onStreamTxRead() {
    followPeer();
    const std::uint32_t before = mKermitTx->packetsTaken();
    try {
        while (mTxStream->readAvail()) {
            mKermitTx->run();
        }
    } catch (const std::exception& error) {
        mLogger->makeLine5() << "mKermitTx->run() (or send()) throws: " << error.what();
    }
    reportHeard(*mKermitTx, before);
    sendNext();
    reportTxState("onStreamTxRead(): TxDone(TRUE)", "onStreamTxRead(): TxDone(FALSE)");
    mTxStream->readNotifier().request();
}

void AsyncKermitStream::onStreamTxWrite() {
    sendNext();
    reportTxState("onStreamTxWrite(): TxDone(TRUE)", "onStreamTxWrite(): TxDone(FALSE)");
}

void AsyncKermitStream::onKermitTxTimeout() {
    mLogger->makeLine1() << "onKermitTxTimeout()";
    mExceptNotifier.ready();
    onStreamTxWrite();
}

void AsyncKermitStream::sendNext() {
    if (!mKermitTx->isIdle() || mTxAdapter->fileCount() == 0) {
        return;
    }
    try {
        mKermitTx->send({kFileName});
    } catch (const std::exception& error) {
        mLogger->makeLine5() << "mKermitTx->send() throws: " << error.what();
        mTxStream->writeNotifier().request();
    }
}

void AsyncKermitStream::reportTxState(const char* done, const char* running) {
    mLogger->makeLine1() << (mKermitTx->isIdle() ? done : running);
    if (writeAvail()) {
        mWriteNotifier.ready();
    }
}

}  // namespace cmb::streams
