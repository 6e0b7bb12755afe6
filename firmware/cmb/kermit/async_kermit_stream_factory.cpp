/*
 * Builds Kermit streams that run over two lower packet streams, one for receiving and one for
 * sending. One way takes the lower streams directly and sets the Kermit stream up before returning
 * it. The other reads a configuration, refuses a queue size of zero at once, and leaves a connect
 * handler in the stream. That handler fetches the lower streams by name from the domain's store,
 * so a missing one shows only when the handler runs.
 */
#include "cmb/kermit/async_kermit_stream_factory.h"

#include <stdexcept>

#include "cmb/kermit/async_kermit_stream.h"

namespace cmb::streams {
namespace {

std::invalid_argument refusal(const std::string& name, const std::string& reason) {
    return std::invalid_argument("AsyncKermitStreamFactory::create(" + name + ") " + reason);
}

std::invalid_argument missingStream(const std::string& name) {
    return refusal(name, "Both streamRx and streamTx must be valid pointers");
}

// Empty unless the store holds a packet stream of that name.
std::unique_ptr<IAsyncPDUStream> takeStream(StreamStore& store, const std::string& name) {
    // The type is checked before the entry is extracted, so a stream of another kind stays in the
    // store.
    const auto entry = store.find(name);
    if (entry == store.end() || dynamic_cast<IAsyncPDUStream*>(entry->second.get()) == nullptr) {
        return nullptr;
    }
    return std::unique_ptr<IAsyncPDUStream>(dynamic_cast<IAsyncPDUStream*>(store.extract(entry).mapped().release()));
}

}  // namespace

std::unique_ptr<IAsyncPDUStream> AsyncKermitStreamFactory::createKermitStream(
    const std::string& name, mim::IMim& mim, std::unique_ptr<IAsyncPDUStream> rx, std::unique_ptr<IAsyncPDUStream> tx,
    unsigned maxQueueSize, std::chrono::milliseconds receiveTimeout, std::shared_ptr<cc::syslog::ILogger> logger) {
    // The negations turn both pointers into bools, so this holds when exactly one of them is null.
    if (!rx != !tx) {
        throw missingStream(name);
    }
    auto stream = std::make_unique<AsyncKermitStream>(name, mim, receiveTimeout, std::move(logger));
    if (rx) {
        stream->setup(std::move(rx), std::move(tx), maxQueueSize);
    }
    return stream;
}

std::unique_ptr<IStreamBase> AsyncKermitStreamFactory::create(async::IAsyncDomain& domain,
                                                              const config::IArgumentElement& element) {
    const std::string name = element.getName();
    const auto rxName = GetArgument<std::string>(element, "RxStream");
    const auto txName = GetArgument<std::string>(element, "TxStream");
    const auto maxQueueSize = GetArgument<unsigned>(element, "MaxQueueSize");
    const auto timeout = GetArgument<std::chrono::milliseconds>(element, "ReceiveTimeoutMs");
    if (maxQueueSize == 0) {
        throw refusal(name, "MaxQueueSize = 0 is not a valid configuration");
    }

    auto stream = std::make_unique<AsyncKermitStream>(name, domain.getMim(), timeout, domain.getLogger());
    // The names and the queue size are copied because the handler outlives this call. `self` stays
    // valid after the return, which moves the pointer and not the stream; `store` must still exist
    // when the handler runs.
    stream->mConnectHandler = [=, &store = domain.getStreamStore(), &self = *stream] {
        auto rx = takeStream(store, rxName);
        auto tx = takeStream(store, txName);
        if (!rx || !tx) {
            throw missingStream(name);
        }
        self.setup(std::move(rx), std::move(tx), maxQueueSize);
    };
    return stream;
}

}  // namespace cmb::streams
