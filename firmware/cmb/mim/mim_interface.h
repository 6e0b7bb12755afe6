// The message middleware as its users see it (firmware/cmb/README.md). Subscribers, invokers, timers and stream
// listeners all run on its one reactor thread; an exception that leaves one is fatal, unless a peer's message caused
// it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "cmb/mim/invoker.h"
#include "cmb/mim/message_factory.h"
#include "cmb/mim/route/route_handle.h"
#include "cmb/mim/shipper.h"
#include "cmb/mim/subscriber.h"

namespace cmb::streams {
class IAsyncPDUStream;
}

namespace cmb::mim {

class IMim : public IShipper {
public:
    // An event without a message for the local subscribers, for callers that can neither block nor fail. With a full
    // queue it stays pending until there is room, and wake-ups that are pending on one channel merge.
    virtual void wake(const ChannelPtr& channel) noexcept = 0;

    // The caller keeps the subscriber alive. Throws std::runtime_error for an empty channel or id 0.
    virtual void subscribe(ChannelPtr channel, std::shared_ptr<ISubscriber> subscriber) = 0;
    virtual void subscribe(ChannelPtr channel, ISubscriber& subscriber) = 0;

    // Ends the subscriptions at once and destroys the subscriber later, so its own callback may call this.
    virtual void unsubscribe(std::unique_ptr<ISubscriber> subscriber) = 0;

    // A new private channel. Throws `bad_alloc` when there is none left.
    virtual ChannelPtr allocChannel(std::string description) = 0;

    // The channel of that id. A local id throws std::invalid_argument, so check one that a peer supplied.
    virtual ChannelPtr allocChannel(std::uint32_t id, std::string description) = 0;

    // A new channel that never leaves the node, so that no peer can ship on it either: for the middleware's own
    // plumbing. Throws `bad_alloc` when there is none left.
    virtual ChannelPtr allocLocalChannel(std::string description) = 0;

    virtual std::unique_ptr<IInvoker> createInvoker(const std::string& name, std::function<void()> function) = 0;

    virtual void start() = 0;
    // Ends every subscription too.
    virtual void stop() = 0;

    // Stores the range for the next start. Throws a file error, or std::invalid_argument if it has 100 ids or fewer
    // or any that is not private.
    virtual void setPrivateRange(const MimChannelRange& range) = 0;
    [[nodiscard]] virtual MimChannelRange getPrivateRange() const = 0;

    // The route operations are for the reactor thread, and may be used from a status callback. A new route replaces the
    // node's earlier one. The peer of an `external` route may subscribe to the white list only; any other peer to all
    // but the black list. The peer's private range must be disjoint from this node's.
    virtual std::unique_ptr<MimRouteHandle> registerMimRouteMaster(const Uid& nodeId, const MimChannelRange& poolRange,
                                                                   ChannelPtr localNodeAdr,
                                                                   std::unique_ptr<streams::IAsyncPDUStream> stream,
                                                                   bool external, RouteStatusCallback callback) = 0;
    virtual std::unique_ptr<MimRouteHandle> registerMimRouteFollower(const Uid& nodeId, ChannelPtr localNodeAdr,
                                                                     std::unique_ptr<streams::IAsyncPDUStream> stream,
                                                                     bool external, RouteStatusCallback callback) = 0;
    virtual void unregisterMimRoute(const Uid& nodeId) = 0;
    [[nodiscard]] virtual bool hasMimRoute(const Uid& nodeId) const = 0;
    // The nodes whose route was removed and not registered again.
    [[nodiscard]] virtual const std::set<Uid>& getRemovedNodes() const = 0;

    [[nodiscard]] virtual std::uint32_t getQueueHighWater() const = 0;
    [[nodiscard]] virtual std::uint32_t getQueueSize() const = 0;
    [[nodiscard]] virtual std::uint32_t getQueueCapacity() const = 0;
    [[nodiscard]] virtual bool isCurrentThreadMimThread() const = 0;

    // Only a registered type can be received from another node. Registering one again does no harm.
    virtual void doRegisterMessage(std::uint32_t id, std::unique_ptr<IMessageFactory> factory) = 0;
    [[nodiscard]] virtual bool isMessageRegistered(std::uint32_t id) const = 0;

    template <typename T>
    void registerMessage() {
        doRegisterMessage(T::typeId(), std::make_unique<DefaultMessageFactory<T>>());
    }

    // Subscribes `callback` to the messages of type `T` (`void`: the events without one) for the life of the result.
    template <typename T, typename Callback>
    [[nodiscard]] std::unique_ptr<ISubscriber> listen(ChannelPtr channel, Callback callback) {
        auto subscriber = std::make_unique<Subscriber<T>>(std::move(callback));
        subscribe(std::move(channel), *subscriber);
        return subscriber;
    }

    // The same for a type that other nodes may send too.
    template <typename T, typename Callback>
    [[nodiscard]] std::unique_ptr<ISubscriber> registerAndListen(ChannelPtr channel, Callback callback) {
        registerMessage<T>();
        return listen<T>(std::move(channel), std::move(callback));
    }
};

}  // namespace cmb::mim
