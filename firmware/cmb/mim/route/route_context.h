// What the pieces of a route share.
#pragma once

#include <string>

#include "cc/syslog/logger.h"
#include "cmb/async/async_timer.h"
#include "cmb/mim/message_factory.h"
#include "cmb/mim/route/route_manager.h"

namespace cmb::mim {

struct RouteContext {
    // A log line that begins with the route's name.
    [[nodiscard]] cc::syslog::LineLogger log(cc::syslog::Level level) const {
        auto line = logger.makeLine(level);
        line << name;
        return line;
    }

    cc::syslog::ILogger& logger;
    async::IAsyncTimerProvider& timers;
    RouteManager& manager;
    FactoryRegistry& factories;
    MimChannelProvider& channels;
    Uid nodeId;  // of the peer
    std::string name = "MimRoute(node = " + nodeId.str() + ")";
};

}  // namespace cmb::mim
