// Shares one HS-bus link among any number of function-id streams. The temporal scheduler's tick only polls the link;
// all frames are moved on the reactor thread.
#pragma once

#include <vector>

#include "cc/syslog/drop_report.h"
#include "cc/syslog/syslog.h"
#include "cmb/hostinfra/link/link.h"
#include "cmb/streams/polled_pdu_stream.h"
#include "cmb/temporal/temporal_component.h"

namespace cmb::streams {

class AsyncHsBusStream;

class IAsyncHsBusMuxStream : public temporal::ITemporalRunnable, public IAsyncPDUStream {
public:
    [[nodiscard]] virtual const std::string& getName() const = 0;

    // A frame goes to the first stream that matches it, in the order of adding.
    virtual void addStream(AsyncHsBusStream* stream) = 0;
    virtual void removeStream(AsyncHsBusStream* stream) = 0;
    [[nodiscard]] virtual bool hasStream(const AsyncHsBusStream* stream) const = 0;
};

class AsyncHsBusMuxStream final : public PolledPduStream<IAsyncHsBusMuxStream> {
public:
    struct Counters {
        std::uint32_t receivedFrames = 0;
        std::size_t receivedBytes = 0;
        std::uint32_t sentFrames = 0;
        std::size_t sentBytes = 0;
    };

    // Holds the link acquired for its life. Streams that outlive it are left unconnected.
    AsyncHsBusMuxStream(const std::string& name, mim::IMim& mim, std::shared_ptr<cc::syslog::ILogger> logger,
                        hostinfra::link::ILink& link);
    ~AsyncHsBusMuxStream() override;

    void run(std::uint32_t argument) override;
    [[nodiscard]] const std::string& getName() const override { return mName; }
    [[nodiscard]] const Counters& counters() const { return mCounters; }

    void addStream(AsyncHsBusStream* stream) override;
    void removeStream(AsyncHsBusStream* stream) override;
    [[nodiscard]] bool hasStream(const AsyncHsBusStream* stream) const override;

    bool readAvail() const override { return !mLink.rxEmpty(); }
    bool writeAvail() const override { return !mLink.txFull(); }
    bool exceptAvail() const override { return mLink.exceptPending(); }
    std::uint32_t mtu() const override;

    // The multiplexer has no data of its own: `write` sends one queued PDU of each stream.
    void read(ByteRing& /*buffer*/) override {}
    void write(ByteRing& /*buffer*/) override { onWrite(); }

private:
    void onRead();
    void readLink();
    void dispatch(cc::ByteView received);
    void onWrite();
    void sendOneOf(AsyncHsBusStream& stream);
    void onExcept();

    hostinfra::link::ILink& mLink;
    std::vector<AsyncHsBusStream*> mStreams;
    std::shared_ptr<cc::syslog::ILogger> mLogger;
    Counters mCounters;
    cc::syslog::DropReport mReceiveErrors;
    // Frames that no stream takes: those of FIDs that a bound stream shuts out, at any rate that a peer likes.
    cc::syslog::DropReport mUnclaimedFrames;
    // Frames that the link lost while all its buffers were full: a flood faster than the reactor empties them.
    cc::syslog::DropReport mBufferless;
    std::unique_ptr<mim::ISubscriber> mReadListener;
    std::unique_ptr<mim::ISubscriber> mWriteListener;
    std::unique_ptr<mim::ISubscriber> mExceptListener;
};

class AsyncHsBusMuxStreamMinCodeFactory {
public:
    [[nodiscard]] static std::unique_ptr<IAsyncHsBusMuxStream> create(const std::string& name, mim::IMim& mim,
                                                                      cc::syslog::ISyslog& syslog,
                                                                      hostinfra::link::ILink& link) {
        return std::make_unique<AsyncHsBusMuxStream>(name, mim, syslog.getLogger(name), link);
    }
};

}  // namespace cmb::streams
