// What a configured factory may use to build its product.
#pragma once

#include <memory>

#include "cc/syslog/syslog.h"
#include "cmb/mim/mim_interface.h"
#include "cmb/streams/stream.h"

namespace cmb::async {

class IAsyncDomain {
public:
    virtual ~IAsyncDomain() = default;

    virtual mim::IMim& getMim() = 0;
    virtual cc::syslog::ISyslog& getSyslog() = 0;
    virtual std::shared_ptr<cc::syslog::ILogger> getLogger() = 0;
    virtual streams::StreamStore& getStreamStore() = 0;
};

}  // namespace cmb::async
