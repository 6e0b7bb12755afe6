// Makes Kermit streams, from code or from a configuration.
#pragma once

#include "cmb/config/elements.h"
#include "cmb/streams/pdu_stream.h"
#include "cmb/streams/stream_factory.h"

namespace cmb::streams {

class AsyncKermitStreamFactory final : public IStreamFactory {
public:
    // Throws std::invalid_argument if only one of the lower streams is given. With neither, the stream is not set up.
    static std::unique_ptr<IAsyncPDUStream> createKermitStream(const std::string& name, mim::IMim& mim,
                                                               std::unique_ptr<IAsyncPDUStream> rx,
                                                               std::unique_ptr<IAsyncPDUStream> tx,
                                                               unsigned maxQueueSize,
                                                               std::chrono::milliseconds receiveTimeout,
                                                               std::shared_ptr<cc::syslog::ILogger> logger);

    // From the arguments "RxStream", "TxStream", "MaxQueueSize" and "ReceiveTimeoutMs". The stream's connect handler
    // takes the two lower streams out of the store. Both steps throw std::invalid_argument.
    std::unique_ptr<IStreamBase> create(async::IAsyncDomain& domain, const config::IArgumentElement& element) override;
};

}  // namespace cmb::streams
