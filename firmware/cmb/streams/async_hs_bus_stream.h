// A packet stream between a function id (FID) of this node and one of another, carried by a multiplexer.
// Only the reactor thread may use it.
#pragma once

#include <chrono>
#include <span>
#include <vector>

#include "cc/syslog/drop_report.h"
#include "cc/syslog/logger.h"
#include "cmb/async/async_timer.h"
#include "cmb/hostinfra/link/hs_bus_header.h"
#include "cmb/streams/pdu_queue.h"
#include "cmb/streams/polled_pdu_stream.h"

namespace cmb::streams {

class IAsyncHsBusMuxStream;

class AsyncHsBusStream final : public PolledPduStream<> {
public:
    // With `Yes` the user writes whole frames, and reads them with their receive header. Otherwise only the payload.
    enum class CarryHeader : bool { No, Yes };

    // As `dstFid`: the stream binds to the first sender that sets L3Connect. The board learns of no link that goes down
    // and of no host that goes away, so a peer that the user has not heard from for `kPeerSilence` gives way to the
    // next sender that sets L3Connect: frames that the user does not take, junk or a protocol of its own, do not keep
    // the stream. Module control makes its routes' streams for their peers.
    static constexpr std::uint16_t kListening = 0;
    static constexpr std::chrono::milliseconds kPeerSilence{20'000};

    struct Address {
        std::uint16_t srcFid = 0;
        std::uint16_t dstFid = kListening;
        hostinfra::link::L3ProtocolId_t protocol{};
        hostinfra::link::L3Connect_t l3Connect = hostinfra::link::L3Connect_t::Off;
        CarryHeader carryHeader = CarryHeader::No;
    };

    struct Counters {
        std::uint32_t receivedPdus = 0;
        std::uint32_t sentPdus = 0;
        std::size_t receivedBytes = 0;
        std::size_t sentBytes = 0;
        std::uint32_t droppedFrames = 0;
        // What the queues would have had to hold, refused PDUs included.
        std::size_t receivePeak = 0;
        std::size_t transmitPeak = 0;
    };

    AsyncHsBusStream(const std::string& name, mim::IMim& mim, std::shared_ptr<cc::syslog::ILogger> logger,
                     std::uint32_t bufferSize);
    ~AsyncHsBusStream() override;

    // From now on the stream accepts the frames for `address.srcFid`.
    void connect(IAsyncHsBusMuxStream& mux, const Address& address);
    void setSourceFid(std::uint16_t fid) { mAddress.srcFid = fid; }
    void setAcceptedFids(std::span<const std::uint16_t> fids) { mAcceptedFids.assign(fids.begin(), fids.end()); }
    // For a listening stream that is not yet bound.
    void setPeerSilence(std::chrono::milliseconds silence) { mPeerSilence = silence; }

    [[nodiscard]] const std::string& getName() const { return mName; }
    [[nodiscard]] const Address& address() const { return mAddress; }
    [[nodiscard]] const Counters& counters() const { return mCounters; }

    bool readAvail() const override { return !mRxQueue.empty(); }
    bool writeAvail() const override { return mTxQueue.freeBytes() > 1; }
    bool exceptAvail() const override;
    std::uint32_t mtu() const override;
    void notePeerHeard() override;
    [[nodiscard]] std::uint32_t peerNumber() const override { return mPeerNumber; }

    // A PDU that does not fit the buffer's free space stays queued.
    void read(ByteRing& buffer) override;
    // Throws std::logic_error if the stream is not connected. After a link error the PDU stays queued.
    void write(ByteRing& buffer) override;

private:
    friend class AsyncHsBusMuxStream;

    [[nodiscard]] bool carriesHeader() const { return mAddress.carryHeader == CarryHeader::Yes; }
    // True if this frame ends the listening, or takes the place of a silent peer. What was queued for or from that
    // peer is dropped.
    bool bindTo(const hostinfra::link::hsbusHeader_t& header);
    void countSilence();
    void onSilenceTick();
    [[nodiscard]] bool peerHasGone() const { return mSilentTicks >= kSilenceTicks; }
    [[nodiscard]] bool matches(const hostinfra::link::hsbusHeader_t& header) const;
    void storeBuffer(const hostinfra::link::hsbusHeader_t& header, cc::ByteView received);
    [[nodiscard]] bool isWellFormed(const hostinfra::link::hsbusHeader_t& header, std::size_t receivedSize);
    // Begins the line, when it is due, of frames for which the queue had no room.
    cc::syslog::DropReport::Line queueFullLine(cc::syslog::DropReport::Line line) const;

    // The first queued PDU as a frame in `storage`; empty if none waits. It stays queued until `frameSent`.
    [[nodiscard]] cc::ByteView nextFrame(cc::ByteSpan storage);
    void frameSent();

    // The silence is counted in quarters, so that a frame costs no timer call.
    static constexpr unsigned kSilenceTicks = 4;

    IAsyncHsBusMuxStream* mMux = nullptr;
    mim::IMim& mMim;
    Address mAddress;
    bool mListens = false;
    std::chrono::milliseconds mPeerSilence = kPeerSilence;
    bool mPeerHeard = false;
    std::uint32_t mPeerNumber = 0;
    unsigned mSilentTicks = 0;
    std::unique_ptr<async::IAsyncTimer> mSilence;
    std::vector<std::uint16_t> mAcceptedFids;
    PduQueue mTxQueue;
    PduQueue mRxQueue;
    Counters mCounters;
    std::shared_ptr<cc::syslog::ILogger> mLogger;
    // Each kind of frame that the stream drops, one report for each, so that a flood of one hides none of the others.
    // Those that no line has counted yet are told as the stream closes.
    cc::syslog::DropReport mOtherProtocol;
    cc::syslog::DropReport mShorterThanItsLength;
    cc::syslog::DropReport mLongerThanItsLength;
    cc::syslog::DropReport mQueueFull;
};

}  // namespace cmb::streams
