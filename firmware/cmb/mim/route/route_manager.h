// The switchboard between the reactor and the routes to other nodes. It owns the routes, passes frames and
// subscriptions from one to the others, and keeps the pools of private ids that this node assigns as a master.
// For the reactor thread only.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "cmb/mim/reactor.h"
#include "cmb/mim/route/announcement.h"
#include "cmb/mim/route/route_interface.h"

namespace cmb::mim {

class RouteManager final : public IRouteManager {
public:
    using Routes = std::map<Uid, std::unique_ptr<IMimRoute>>;

    struct PrivatePool {
        MimChannelRange range;
        std::vector<std::uint32_t> ids;
    };

    static constexpr std::uint32_t kMaxPoolSize = 10;
    // Any node on the bus can make and lose a route, so only the latest removals are remembered.
    static constexpr std::size_t kMaxRemovedNodes = 256;

    RouteManager(MsgQueue& queue, MimReactor& reactor, MimChannelProvider& channels)
        : mQueue(queue), mReactor(reactor), mChannels(channels) {}

    // Replaces the node's earlier route and connects this one. Throws std::invalid_argument for an empty one.
    std::unique_ptr<MimRouteHandle> addRoute(std::unique_ptr<IMimRoute> route, RouteStatusCallback callback);

    // Stops the node's route, if there is one, and releases its pool. The route itself may be the caller: it is
    // destroyed once the running callback has returned.
    void removeRoute(Uid node);

    [[nodiscard]] const Routes& routes() const { return mRoutes; }
    // The nodes whose route was removed and not added again: the latest `kMaxRemovedNodes` of them.
    [[nodiscard]] const std::set<Uid>& removedNodes() const { return mRemovedNodes; }

    void subscribe(const ChannelPtr& channel) override;
    void sendMessage(std::uint32_t channelId, const IMessage* message) override;

    // Forwards the frame to the other routes that want it, and ships its event or `message` locally, unless it is on
    // a private channel of this node that nobody holds. Throws if the channel cannot be had or the queue is full.
    void shipFromRoute(const Uid& from, const FrameHeader& header, const ByteRing& frame,
                       std::unique_ptr<IMessage> message);

    // From one internal route to the other internal ones.
    void forwardSubscribe(const IMimRoute& from, const ChannelPtr& channel);
    void forwardSubscribeMessage(const IMimRoute& from, const IMessage& message);

    // What `route` tells its peer: the local subscriptions, and if it is internal those of all other peers, as far
    // as they fit in one frame.
    [[nodiscard]] Announcement subscriptionsToAnnounce(const IMimRoute& route) const;

    void subscribeLocally(ChannelPtr channel, ISubscriber& subscriber) {
        mReactor.subscribe(std::move(channel), subscriber);
    }

    void setPrivatePoolRange(const Uid& node, const MimChannelRange& range) { mPrivatePools[node].range = range; }

    // Assigns the first `size` ids of the node's range. Throws std::length_error above `kMaxPoolSize`, and `bad_alloc`
    // if the range is missing, empty or too short; the pool is then unchanged.
    void allocPrivatePool(const Uid& node, std::uint32_t size);

    // Empty for a node without one.
    [[nodiscard]] const PrivatePool& getPrivatePool(const Uid& node) const;

private:
    template <typename Visit>
    void forEachRelayTarget(const IMimRoute& from, Visit visit);
    void rememberRemoved(const Uid& node);
    void forgetRemoved(const Uid& node);

    MsgQueue& mQueue;
    MimReactor& mReactor;
    MimChannelProvider& mChannels;
    Routes mRoutes;
    std::set<Uid> mRemovedNodes;
    std::deque<Uid> mRemovalOrder;  // The same nodes, oldest first.
    std::map<Uid, PrivatePool> mPrivatePools;
    PrivatePool mNoPool;
};

}  // namespace cmb::mim
