/*
 * Ties the channel provider, the message queue, the reactor and the routes together and forwards
 * calls to them. Ships and wake-ups go to the queue, subscriptions to the reactor, allocations to
 * the provider. The private range is loaded once, at construction, so a new one is stored and then
 * applied by a restart. Registering a route builds a `MimRoute` around the given stream and hands
 * it to the route manager.
 */
#include "cmb/mim/mim.h"

#include <stdexcept>

namespace cmb::mim {

// The initialisers build on one another: the storage gives the provider its range, the reactor
// takes the queue and the provider, and the routes take all three. Members are initialised in the
// order of their declaration, so that order must fit these dependencies.
Mim::Mim(std::shared_ptr<cc::syslog::ILogger> logger, cal::cpudriver::ICpuScheduler& cpuScheduler,
         cal::cpudriver::ExitHandler& exitHandler, std::unique_ptr<IMimChannelRangeStorage> storage,
         const std::set<std::uint32_t>& blackList, const std::set<std::uint32_t>& whiteList, const Uid& /*localNode*/,
         const std::string& name, std::chrono::milliseconds routeTimeout, std::uint32_t transmissions,
         std::chrono::microseconds subscriberLimit, ams::WatchdogHandler::Watchdog watchdog,
         std::function<void(int)> restart)
    : mLogger(std::move(logger)),
      mStorage(std::move(storage)),
      mBlackList{MimRouteChannelFilter::Kind::BLACKLIST, blackList},
      mWhiteList{MimRouteChannelFilter::Kind::WHITELIST, whiteList},
      mRouteTimeout(routeTimeout),
      mTransmissions(transmissions),
      mRestart(std::move(restart)),
      mChannels(mLogger, mStorage->load()),
      mQueue(*mLogger),
      mReactor(mLogger, exitHandler, mQueue, mChannels, name, cpuScheduler, std::move(watchdog), subscriberLimit),
      mRoutes(mQueue, mReactor, mChannels),
      mReplyChannel(mChannels.allocChannel(name + " mim channel service reply ch")) {
    // The reactor and the routes need each other. The routes take the reactor when they are
    // constructed, so the reactor can learn of them only afterwards.
    mReactor.setRouteManager(&mRoutes);
    mLogger->makeLine2() << "constructed: " << mChannels.privateRange().str();
}

Mim::~Mim() {
    // The reactor has a pointer to the routes, so it stops before they are taken apart.
    mReactor.stop();
    // Each removal changes the container, so every turn starts from a fresh `begin()` and no
    // iterator is kept.
    while (!mRoutes.routes().empty()) {
        mRoutes.removeRoute(mRoutes.routes().begin()->first);
    }
}

void Mim::ship(ChannelPtr channel, std::unique_ptr<IMessage> message) {
    mQueue.ship(std::move(channel), std::move(message));
}

void Mim::ship(ChannelPtr channel) {
    mQueue.ship(std::move(channel));
}

// An exception that left this function would end the program, because it is `noexcept`.
void Mim::wake(const ChannelPtr& channel) noexcept {
    try {
        mQueue.wake(channel);
    } catch (const std::exception& error) {
        // The event is recorded; only the CPU scheduler, which signals the reactor, can have failed.
        mLogger->makeLine5() << "Mim::wake failed: " << error.what();
    }
}

// A null subscriber is ignored. Only a reference is passed on, and this share of the ownership
// ends on return, so the caller has to keep the subscriber alive.
void Mim::subscribe(ChannelPtr channel, std::shared_ptr<ISubscriber> subscriber) {
    if (subscriber) {
        subscribe(std::move(channel), *subscriber);
    }
}

void Mim::subscribe(ChannelPtr channel, ISubscriber& subscriber) {
    mReactor.subscribe(std::move(channel), subscriber);
}

void Mim::unsubscribe(std::unique_ptr<ISubscriber> subscriber) {
    mReactor.unsubscribe(std::move(subscriber));
}

ChannelPtr Mim::allocChannel(std::string description) {
    return mChannels.allocChannel(std::move(description));
}

ChannelPtr Mim::allocChannel(std::uint32_t id, std::string description) {
    return mChannels.allocChannel(id, std::move(description));
}

ChannelPtr Mim::allocLocalChannel(std::string description) {
    return mChannels.allocLocalChannel(std::move(description));
}

// The invoker keeps a reference to this object and must not be used after it is gone.
std::unique_ptr<IInvoker> Mim::createInvoker(const std::string& name, std::function<void()> function) {
    return std::make_unique<Invoker>(*this, name, std::move(function));
}

void Mim::setPrivateRange(const MimChannelRange& range) {
    // From 10000000 on, a range that ends at 10000100 has 100 ids and is refused; one that ends at
    // 10000101 is accepted.
    if (!MimChannelProvider::isAssignablePrivateRange(range)) {
        throw std::invalid_argument("Mim::setPrivateRange Invalid! " + range.str());
    }
    // Without this, a peer that assigns the same range after every start would restart the node
    // again and again.
    if (range == getPrivateRange()) {
        return;
    }
    // Stored before the restart, since the next construction reads it from there. If storing
    // throws, the node does not restart and goes on with its present range.
    mStorage->store(range);
    mLogger->makeLine2() << "on" << range.str() << " restarting device to apply";
    mRestart(0);
}

std::unique_ptr<MimRouteHandle> Mim::registerMimRouteMaster(const Uid& nodeId, const MimChannelRange& poolRange,
                                                            ChannelPtr localNodeAdr,
                                                            std::unique_ptr<streams::IAsyncPDUStream> stream,
                                                            bool external, RouteStatusCallback callback) {
    mLogger->makeLine2() << "registerMimRouteMaster(nodeId=" << nodeId << ", localNodeAdr=" << idOf(localNodeAdr)
                         << ")";
    const std::string owner = "MimRouteMaster(" + nodeId.str();
    MimRoute::Addresses addresses{.localNodeAdr = std::move(localNodeAdr),
                                  .localAdr = allocChannel(owner + ") localAdr"),
                                  .remoteAdr = allocChannel(owner + ") remoteAdr")};
    // Built before the earlier route is removed, so that an exception from here leaves that route
    // in place.
    auto route = makeRoute(nodeId, std::move(addresses), std::move(stream), external);
    // An earlier route takes its pool with it, so it goes before the new range is set.
    mRoutes.removeRoute(nodeId);
    mRoutes.setPrivatePoolRange(nodeId, poolRange);
    return mRoutes.addRoute(std::move(route), std::move(callback));
}

std::unique_ptr<MimRouteHandle> Mim::registerMimRouteFollower(const Uid& nodeId, ChannelPtr localNodeAdr,
                                                              std::unique_ptr<streams::IAsyncPDUStream> stream,
                                                              bool external, RouteStatusCallback callback) {
    mLogger->makeLine2() << "registerMimRouteFollower(nodeId=" << nodeId << ", localNodeAdr=" << idOf(localNodeAdr)
                         << ")";
    // Unlike the master, this side allocates neither `localAdr` nor `remoteAdr` and sets no pool
    // range.
    auto route = makeRoute(nodeId, {.localNodeAdr = std::move(localNodeAdr)}, std::move(stream), external);
    return mRoutes.addRoute(std::move(route), std::move(callback));
}

// The result is not yet known to the route manager; the caller still has to pass it to `addRoute`.
std::unique_ptr<MimRoute> Mim::makeRoute(const Uid& nodeId, MimRoute::Addresses addresses,
                                         std::unique_ptr<streams::IAsyncPDUStream> stream, bool external) {
    const RouteContext context{*mLogger, mTimers, mRoutes, mFactories, mChannels, nodeId};
    MimRoute::Settings settings{.timeout = mRouteTimeout,
                                .transmissions = mTransmissions,
                                .filter = external ? mWhiteList : mBlackList,
                                .internal = !external};
    return std::make_unique<MimRoute>(context, std::move(addresses), std::move(stream), std::move(settings));
}

void Mim::doRegisterMessage(std::uint32_t id, std::unique_ptr<IMessageFactory> factory) {
    mFactories.registerFactory(id, std::move(factory));
}

// Makes a message and drops it at once: an id whose factory yields null counts as not registered.
bool Mim::isMessageRegistered(std::uint32_t id) const {
    return mFactories.contains(id) && mFactories.create(id) != nullptr;
}

}  // namespace cmb::mim
