// Makes the stream of a route: a Kermit stream over two function-id streams of the HS bus.
#pragma once

#include "cc/syslog/syslog.h"
#include "cmb/mim/mim_interface.h"
#include "cmb/streams/pdu_stream.h"

namespace cmb::mcs {

class IMimRouteStreamFactory {
public:
    virtual ~IMimRouteStreamFactory() = default;

    // With `dstFid` 0 the stream listens, and takes the first sender that has `l3Connect` set. It may throw.
    virtual std::unique_ptr<streams::IAsyncPDUStream> createKermitStream(const std::string& name, std::uint16_t srcFid,
                                                                         std::uint16_t dstFid,
                                                                         std::shared_ptr<cc::syslog::ILogger> logger,
                                                                         bool l3Connect) = 0;
};

class MimRouteStreamFactory final : public IMimRouteStreamFactory {
public:
    MimRouteStreamFactory(mim::IMim& mim, cc::syslog::ISyslog& syslog, streams::StreamStore& streamStore,
                          std::string muxStreamName, unsigned maxQueueSize)
        : mMim(mim),
          mSyslog(syslog),
          mStreamStore(streamStore),
          mMuxStreamName(std::move(muxStreamName)),
          mMaxQueueSize(maxQueueSize) {}

    std::unique_ptr<streams::IAsyncPDUStream> createKermitStream(const std::string& name, std::uint16_t srcFid,
                                                                 std::uint16_t dstFid,
                                                                 std::shared_ptr<cc::syslog::ILogger> logger,
                                                                 bool l3Connect) override;

private:
    mim::IMim& mMim;
    cc::syslog::ISyslog& mSyslog;
    streams::StreamStore& mStreamStore;
    std::string mMuxStreamName;
    unsigned mMaxQueueSize;
};

}  // namespace cmb::mcs
