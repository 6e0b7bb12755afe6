#include "cmb/mim/route/route_manager.h"

#include <algorithm>
#include <numeric>
#include <stdexcept>

#include "cc/text.h"

namespace cmb::mim {

std::unique_ptr<MimRouteHandle> RouteManager::addRoute(std::unique_ptr<IMimRoute> route, RouteStatusCallback callback) {
    if (!route) {
        throw std::invalid_argument("RouteManager::addRoute argument route must be != nullptr");
    }
    IMimRoute& added = *route;
    removeRoute(added.nodeId());
    mRoutes.insert_or_assign(added.nodeId(), std::move(route));
    forgetRemoved(added.nodeId());
    return added.connect(std::move(callback));
}

void RouteManager::removeRoute(Uid node) {
    // The tables are settled first, since the owner may call back in when it is told.
    auto entry = mRoutes.extract(node);
    if (entry.empty()) {
        return;
    }
    mPrivatePools.erase(node);
    rememberRemoved(node);
    const std::shared_ptr<IMimRoute> route = std::move(entry.mapped());
    const auto retire = gsl::finally([&] { mReactor.retire(route); });
    route->stop();
}

void RouteManager::rememberRemoved(const Uid& node) {
    if (!mRemovedNodes.insert(node).second) {
        return;
    }
    mRemovalOrder.push_back(node);
    if (mRemovalOrder.size() > kMaxRemovedNodes) {
        mRemovedNodes.erase(mRemovalOrder.front());
        mRemovalOrder.pop_front();
    }
}

void RouteManager::forgetRemoved(const Uid& node) {
    if (mRemovedNodes.erase(node) != 0) {
        mRemovalOrder.erase(std::find(mRemovalOrder.begin(), mRemovalOrder.end(), node));
    }
}

void RouteManager::subscribe(const ChannelPtr& channel) {
    if (kLocalChannels.contains(channel->id())) {
        return;
    }
    for (const auto& [node, route] : mRoutes) {
        route->sendSubscribe(channel);
    }
}

void RouteManager::sendMessage(std::uint32_t channelId, const IMessage* message) {
    for (const auto& [node, route] : mRoutes) {
        if (route->isSubscribed(channelId)) {
            route->sendMessage(channelId, message);
        }
    }
}

void RouteManager::shipFromRoute(const Uid& from, const FrameHeader& header, const ByteRing& frame,
                                 std::unique_ptr<IMessage> message) {
    if (kLocalChannels.contains(header.channelId)) {
        throw std::invalid_argument(cc::concat("shipFromRoute(ch=", header.channelId, ") local id"));
    }
    for (const auto& [node, route] : mRoutes) {
        if (header.channelId != kPublicMimChannel && node != from && route->isSubscribed(header.channelId)) {
            route->forwardFrame(header, frame);
        }
    }
    // Delivered only on a channel that someone here holds: a frame that merely passes costs no id, not even for a
    // moment.
    if (!message && header.messageId != FrameHeader::kNoMessage) {
        return;
    }
    if (ChannelPtr channel = mChannels.channelForPeer(header.channelId)) {
        mQueue.push({std::move(channel), std::move(message), MsgQueue::Origin::Route});
    }
}

template <typename Visit>
void RouteManager::forEachRelayTarget(const IMimRoute& from, Visit visit) {
    for (const auto& [node, route] : mRoutes) {
        if (from.isInternal() && route.get() != &from && route->isInternal()) {
            visit(*route);
        }
    }
}

void RouteManager::forwardSubscribe(const IMimRoute& from, const ChannelPtr& channel) {
    forEachRelayTarget(from, [&](IMimRoute& route) { route.sendSubscribe(channel); });
}

void RouteManager::forwardSubscribeMessage(const IMimRoute& from, const IMessage& message) {
    forEachRelayTarget(from, [&](IMimRoute& route) { route.sendSubscribeMessage(message); });
}

Announcement RouteManager::subscriptionsToAnnounce(const IMimRoute& route) const {
    Subscriptions own;
    own.singles = mReactor.getSubscriptions();
    own.ranges = {mChannels.privateRange()};
    std::vector<Subscriptions> peers;
    for (const auto& [node, other] : mRoutes) {
        if (route.isInternal() && other.get() != &route) {
            other->getRemoteSubscriptions(peers.emplace_back());
        }
    }
    return boundAnnouncement(std::move(own), std::move(peers));
}

void RouteManager::allocPrivatePool(const Uid& node, std::uint32_t size) {
    if (size > kMaxPoolSize) {
        static_assert(kMaxPoolSize == 10, "the text names the limit");
        throw std::length_error(cc::concat("RouteManager::allocPrivatePool size ", size, " (max 10)"));
    }
    const auto entry = mPrivatePools.find(node);
    if (entry == mPrivatePools.end()) {
        throw bad_alloc("RouteManager::setPrivatePoolRange must be called before any calls to allocPrivatePool!");
    }
    auto& [range, ids] = entry->second;
    if (range.size() == 0 || range.size() < size) {
        throw bad_alloc("RouteManager::allocPrivatePool invalid poolRange!");
    }
    ids.resize(size);
    std::iota(ids.begin(), ids.end(), range.first);
}

const RouteManager::PrivatePool& RouteManager::getPrivatePool(const Uid& node) const {
    const auto entry = mPrivatePools.find(node);
    return entry == mPrivatePools.end() ? mNoPool : entry->second;
}

}  // namespace cmb::mim
