// A packet stream between a function id (FID) of this node and one of another, carried by a multiplexer.
// Only the reactor thread may use it.
#pragma once

#include <span>
#include <vector>

#include "cc/syslog/logger.h"
#include "cmb/hostinfra/link/hs_bus_header.h"
#include "cmb/streams/pdu_queue.h"
#include "cmb/streams/polled_pdu_stream.h"

namespace cmb::streams {

class IAsyncHsBusMuxStream;

class AsyncHsBusStream final : public PolledPduStream<> {
public:
    // With `Yes` the user writes whole frames, and reads them with their receive header. Otherwise only the payload.
    enum class CarryHeader : bool { No, Yes };

    // As `dstFid`: the stream binds, for good, to the first sender that sets L3Connect.
    static constexpr std::uint16_t kListening = 0;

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

    [[nodiscard]] const std::string& getName() const { return mName; }
    [[nodiscard]] const Address& address() const { return mAddress; }
    [[nodiscard]] const Counters& counters() const { return mCounters; }

    bool readAvail() const override { return !mRxQueue.empty(); }
    bool writeAvail() const override { return mTxQueue.freeBytes() > 1; }
    bool exceptAvail() const override;
    std::uint32_t mtu() const override;

    // A PDU that does not fit the buffer's free space stays queued.
    void read(ByteRing& buffer) override;
    // Throws std::logic_error if the stream is not connected. After a link error the PDU stays queued.
    void write(ByteRing& buffer) override;

private:
    friend class AsyncHsBusMuxStream;

    [[nodiscard]] bool carriesHeader() const { return mAddress.carryHeader == CarryHeader::Yes; }
    // True if this frame ends the listening.
    bool bindTo(const hostinfra::link::hsbusHeader_t& header);
    [[nodiscard]] bool matches(const hostinfra::link::hsbusHeader_t& header) const;
    void storeBuffer(const hostinfra::link::hsbusHeader_t& header, cc::ByteView received);
    [[nodiscard]] bool isWellFormed(const hostinfra::link::hsbusHeader_t& header, std::size_t receivedSize) const;

    // The first queued PDU as a frame in `storage`; empty if none waits. It stays queued until `frameSent`.
    [[nodiscard]] cc::ByteView nextFrame(cc::ByteSpan storage);
    void frameSent();

    IAsyncHsBusMuxStream* mMux = nullptr;
    Address mAddress;
    std::vector<std::uint16_t> mAcceptedFids;
    PduQueue mTxQueue;
    PduQueue mRxQueue;
    Counters mCounters;
    std::shared_ptr<cc::syslog::ILogger> mLogger;
};

}  // namespace cmb::streams
