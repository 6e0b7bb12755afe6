// The form of a factory that builds a stream from its configuration.
#pragma once

#include "cmb/async/async_domain.h"
#include "cmb/config/factory.h"
#include "cmb/streams/stream.h"

namespace cmb::streams {

using IStreamFactory = config::IFactory<const std::string&, std::unique_ptr<IStreamBase>, async::IAsyncDomain&,
                                        const config::IArgumentElement&>;

}  // namespace cmb::streams
