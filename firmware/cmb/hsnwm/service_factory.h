// Builds the network-management service over this board's HS-bus blocks (firmware/cmb/hsnwm/README.md).
#pragma once

#include "cc/syslog/syslog.h"
#include "cmb/async/async_timer.h"
#include "cmb/async/service.h"
#include "cmb/config/elements.h"
#include "cmb/streams/stream.h"

namespace cmb::hsnwm {

// The board's identity value HsBusDownLinkSpeed, which a port with the link speed 0 takes. Set it before `create`.
inline std::uint16_t gHsBusDownLinkSpeed = 0;

class HsNetworkManagementServiceMinCodeFactory {
public:
    // The node is `UID_LOCAL_NODE`. The network starts when the service has been started and
    // `kStartupProgressNetwork` has been shipped. Throws std::invalid_argument or std::runtime_error for a bad
    // configuration or a missing block.
    [[nodiscard]] static std::unique_ptr<async::IService> create(
        const std::string& name, mim::IMim& mim, cc::syslog::ISyslog& syslog, const mim::ChannelPtr& brokerChannel,
        async::IAsyncTimerProvider& timers, streams::StreamStore& streamStore, const config::IArgumentElement& config);
};

}  // namespace cmb::hsnwm
