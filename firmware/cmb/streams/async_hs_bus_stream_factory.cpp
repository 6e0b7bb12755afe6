#include "cmb/streams/async_hs_bus_stream_factory.h"

#include <charconv>
#include <typeinfo>

#include "cmb/config/elements.h"
#include "cmb/streams/async_hs_bus_mux_stream.h"

namespace cmb::streams {
namespace {

using namespace hostinfra::link;

IAsyncHsBusMuxStream& findMux(const StreamStore& store, const std::string& name) {
    const auto found = store.find(name);
    if (found == store.end()) {
        throw std::invalid_argument("AsyncHsBusFactory error: MuxStreamName \"" + name +
                                    "\" was not found in stream store.");
    }
    auto* mux = dynamic_cast<IAsyncHsBusMuxStream*>(found->second.get());
    if (mux == nullptr) {
        throw std::bad_cast();
    }
    return *mux;
}

std::uint32_t parseBufferSize(std::string_view text) {
    constexpr std::uint32_t kDefaultSize = 4139;
    std::uint32_t size = 0;
    const auto [end, error] = std::from_chars(text.begin(), text.end(), size);
    return error == std::errc() && end == text.end() ? size : kDefaultSize;
}

}  // namespace

std::unique_ptr<AsyncHsBusStream> AsyncHsBusStreamFactory::create(
    const std::string& name, mim::IMim& mim, cc::syslog::ISyslog& syslog, StreamStore& streamStore,
    const std::string& muxStreamName, std::uint16_t srcFid, std::uint16_t dstFid, L3ProtocolId_t protocol,
    L3Connect_t l3Connect, std::uint32_t bufferSize, AsyncHsBusStream::CarryHeader carryHeader) {
    auto stream = std::make_unique<AsyncHsBusStream>(name, mim, syslog.getLogger(name), bufferSize);
    const AsyncHsBusStream::Address address{srcFid, dstFid, protocol, l3Connect, carryHeader};
    stream->mConnectHandler = [self = stream.get(), &streamStore, muxStreamName, address] {
        self->connect(findMux(streamStore, muxStreamName), address);
    };
    return stream;
}

std::unique_ptr<IStreamBase> AsyncHsBusStreamFactory::create(async::IAsyncDomain& domain,
                                                             const config::IArgumentElement& element) {
    const auto muxStreamName = GetArgument<std::string>(element, "MuxStreamName");
    std::string l3Connect;
    TryGetArgument(element, "L3Connect", l3Connect);
    std::string bufferSize;
    TryGetArgument(element, "BufferSize", bufferSize);
    const auto srcFid = GetArgument<std::uint16_t>(element, "FID");
    const auto dstFid = GetArgument<std::uint16_t>(element, "DstFID");
    const auto protocol = static_cast<L3ProtocolId_t>(GetArgument<std::uint16_t>(element, "ProtocolID"));

    return create(element.getName(), domain.getMim(), domain.getSyslog(), domain.getStreamStore(), muxStreamName,
                  srcFid, dstFid, protocol, static_cast<L3Connect_t>(l3Connect == "1" || l3Connect == "true"),
                  parseBufferSize(bufferSize), AsyncHsBusStream::CarryHeader::No);
}

}  // namespace cmb::streams
