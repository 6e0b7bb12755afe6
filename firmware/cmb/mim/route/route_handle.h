// What the owner of a route keeps. Destroying it ends the status reports; the route goes on.
#pragma once

#include <functional>
#include <memory>
#include <utility>

#include "cmb/hostinfra/mutex.h"
#include "cmb/mim/channel.h"
#include "cmb/mim/route/connection_state.h"
#include "cmb/serialize/uid.h"

namespace cmb::mim {

// Until the peer has named its node channel, a master passes a channel of id 0 for it, and a follower an empty pointer.
using RouteStatusCallback = std::function<void(const Uid& node, ChannelPtr masterNodeAdr, ChannelPtr followerNodeAdr,
                                               const NodeConnectionState& state)>;

class MimRouteHandle {
public:
    class GuardedFunction {
    public:
        explicit GuardedFunction(RouteStatusCallback callback)
            : mCallback(std::make_shared<RouteStatusCallback>(std::move(callback))) {}

        void call(const Uid& node, ChannelPtr masterNodeAdr, ChannelPtr followerNodeAdr, NodeConnectionState state) {
            const std::lock_guard lock(mMutex);
            // The callback may destroy the handle, and so clear itself.
            if (const auto callback = mCallback) {
                (*callback)(node, std::move(masterNodeAdr), std::move(followerNodeAdr), state);
            }
        }

        void clear() {
            const std::lock_guard lock(mMutex);
            mCallback = nullptr;
        }

    private:
        std::shared_ptr<RouteStatusCallback> mCallback;
        hostinfra::Mutex mMutex{"MimRouteHandle::GuardedFunction::mMutex"};
    };

    explicit MimRouteHandle(std::shared_ptr<GuardedFunction> function) : mFunction(std::move(function)) {}
    ~MimRouteHandle() { mFunction->clear(); }
    MimRouteHandle(const MimRouteHandle&) = delete;
    MimRouteHandle& operator=(const MimRouteHandle&) = delete;

private:
    std::shared_ptr<GuardedFunction> mFunction;
};

}  // namespace cmb::mim
