#include "cmb/mcs/route_stream_factory.h"

#include "cc/text.h"
#include "cmb/kermit/async_kermit_stream_factory.h"
#include "cmb/streams/async_hs_bus_stream_factory.h"

namespace cmb::mcs {
namespace {

using hostinfra::link::L3Connect_t;
using hostinfra::link::L3ProtocolId_t;

// Holds the longest Kermit packet with the length bytes of its frames.
constexpr std::uint32_t kBufferSize = 4139;
constexpr std::chrono::milliseconds kReceiveTimeout{500};

}  // namespace

std::unique_ptr<streams::IAsyncPDUStream> MimRouteStreamFactory::createKermitStream(
    const std::string& name, std::uint16_t srcFid, std::uint16_t dstFid, std::shared_ptr<cc::syslog::ILogger> logger,
    bool l3Connect) {
    const auto createHsBusStream = [&](const char* prefix, L3ProtocolId_t protocol) {
        auto stream = streams::AsyncHsBusStreamFactory::create(
            cc::concat(prefix, srcFid, "_", dstFid, "_", static_cast<int>(protocol)), mMim, mSyslog, mStreamStore,
            mMuxStreamName, srcFid, dstFid, protocol, L3Connect_t{l3Connect}, kBufferSize,
            streams::AsyncHsBusStream::CarryHeader::No);
        stream->mConnectHandler();
        return stream;
    };
    auto rx = createHsBusStream("HsBusStreamMimRx_", L3ProtocolId_t::Kermit9);
    auto tx = createHsBusStream("HsBusStreamMimTx_", L3ProtocolId_t::Kermit10);
    return streams::AsyncKermitStreamFactory::createKermitStream(name, mMim, std::move(rx), std::move(tx),
                                                                 mMaxQueueSize, kReceiveTimeout, std::move(logger));
}

}  // namespace cmb::mcs
