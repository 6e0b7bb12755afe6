// Makes function-id streams. A new stream is unconnected until its creator has run its `mConnectHandler`, which throws
// std::invalid_argument if the store has nothing under the multiplexer's name, and std::bad_cast for another stream.
#pragma once

#include "cmb/streams/async_hs_bus_stream.h"
#include "cmb/streams/stream_factory.h"

namespace cmb::streams {

class AsyncHsBusStreamFactory final : public IStreamFactory {
public:
    // `bufferSize` is that of each of the two queues, in bytes.
    [[nodiscard]] static std::unique_ptr<AsyncHsBusStream> create(
        const std::string& name, mim::IMim& mim, cc::syslog::ISyslog& syslog, StreamStore& streamStore,
        const std::string& muxStreamName, std::uint16_t srcFid, std::uint16_t dstFid,
        hostinfra::link::L3ProtocolId_t protocol, hostinfra::link::L3Connect_t l3Connect, std::uint32_t bufferSize,
        AsyncHsBusStream::CarryHeader carryHeader);

    // From the arguments MuxStreamName, FID, DstFID and ProtocolID, and optionally L3Connect and BufferSize.
    std::unique_ptr<IStreamBase> create(async::IAsyncDomain& domain, const config::IArgumentElement& element) override;
};

}  // namespace cmb::streams
