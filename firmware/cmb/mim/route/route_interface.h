// A route as the route manager sees it. Everything runs on the reactor thread, and a frame that cannot be sent is
// logged and dropped.
#pragma once

#include <memory>

#include "cmb/mim/route/frame.h"
#include "cmb/mim/route/route_handle.h"
#include "cmb/mim/route/route_messages.h"

namespace cmb::mim {

// Masters announce themselves here. It is never forwarded.
constexpr std::uint32_t kPublicMimChannel = 111;

class IMimRoute {
public:
    virtual ~IMimRoute() = default;

    [[nodiscard]] virtual const Uid& nodeId() const = 0;
    // Whether it relays subscriptions to and from the other internal routes.
    [[nodiscard]] virtual bool isInternal() const = 0;

    // Starts the handshake. Without a callback, or a second time, it does nothing and gives no handle.
    virtual std::unique_ptr<MimRouteHandle> connect(RouteStatusCallback callback) = 0;
    // For good: destroys the stream and reports DISCONNECTED.
    virtual void stop() = 0;

    // What the peer subscribes to.
    [[nodiscard]] virtual bool isSubscribed(std::uint32_t channelId) const = 0;
    virtual void getRemoteSubscriptions(Subscriptions& appendTo) const = 0;

    // An event if `message` is null.
    virtual void sendMessage(std::uint32_t channelId, const IMessage* message) = 0;
    // A frame that another route has received, byte for byte.
    virtual void forwardFrame(const FrameHeader& header, const ByteRing& frame) = 0;

    // Tell the peer of more subscriptions on this side.
    virtual void sendSubscribe(const ChannelPtr& channel) = 0;
    virtual void sendSubscribeMessage(const IMessage& message) = 0;
};

}  // namespace cmb::mim
