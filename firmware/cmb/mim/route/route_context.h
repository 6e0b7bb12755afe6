// What the pieces of a route share.
#pragma once

#include <exception>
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

    // For what a route does of its own accord, from its timers and its stream's notifications, where the owner's
    // status callback may fail too (a full queue): nobody could handle the failure there, and the reactor would take it
    // for a fault of the node and stop it. It is logged instead.
    template <typename Step>
    void runOwnStep(const Step& step) const {
        try {
            step();
        } catch (const std::exception& error) {
            log(5) << " failed: " << error.what();
        } catch (...) {
            log(5) << " failed";
        }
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
