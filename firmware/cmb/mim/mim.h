// The middleware: owns the channels, the queue, the reactor and the routes.
#pragma once

#include <chrono>

#include "cmb/async/async_timer.h"
#include "cmb/mim/channel_range_storage.h"
#include "cmb/mim/mim_interface.h"
#include "cmb/mim/reactor.h"
#include "cmb/mim/route/mim_route.h"
#include "cmb/mim/route/route_manager.h"

namespace cmb::mim {

class Mim final : public IMim {
public:
    // A route waits `routeTimeout` for an answer and sends a handshake message at most `transmissions` times.
    // A subscriber call that takes longer than `subscriberLimit` is reported. `restart` is called once a new private
    // range is stored.
    Mim(std::shared_ptr<cc::syslog::ILogger> logger, cal::cpudriver::ICpuScheduler& cpuScheduler,
        cal::cpudriver::ExitHandler& exitHandler, std::unique_ptr<IMimChannelRangeStorage> storage,
        const std::set<std::uint32_t>& blackList, const std::set<std::uint32_t>& whiteList, const Uid& localNode,
        const std::string& name, std::chrono::milliseconds routeTimeout, std::uint32_t transmissions,
        std::chrono::microseconds subscriberLimit, ams::WatchdogHandler::Watchdog watchdog,
        std::function<void(int)> restart);
    ~Mim() override;

    void ship(ChannelPtr channel, std::unique_ptr<IMessage> message) override;
    void ship(ChannelPtr channel) override;
    void wake(const ChannelPtr& channel) noexcept override;

    void subscribe(ChannelPtr channel, std::shared_ptr<ISubscriber> subscriber) override;
    void subscribe(ChannelPtr channel, ISubscriber& subscriber) override;
    void unsubscribe(std::unique_ptr<ISubscriber> subscriber) override;

    ChannelPtr allocChannel(std::string description) override;
    ChannelPtr allocChannel(std::uint32_t id, std::string description) override;
    ChannelPtr allocLocalChannel(std::string description) override;
    std::unique_ptr<IInvoker> createInvoker(const std::string& name, std::function<void()> function) override;

    void start() override { mReactor.start(); }
    void stop() override { mReactor.stop(); }

    void setPrivateRange(const MimChannelRange& range) override;
    [[nodiscard]] MimChannelRange getPrivateRange() const override { return mChannels.privateRange(); }

    std::unique_ptr<MimRouteHandle> registerMimRouteMaster(const Uid& nodeId, const MimChannelRange& poolRange,
                                                           ChannelPtr localNodeAdr,
                                                           std::unique_ptr<streams::IAsyncPDUStream> stream,
                                                           bool external, RouteStatusCallback callback) override;
    std::unique_ptr<MimRouteHandle> registerMimRouteFollower(const Uid& nodeId, ChannelPtr localNodeAdr,
                                                             std::unique_ptr<streams::IAsyncPDUStream> stream,
                                                             bool external, RouteStatusCallback callback) override;
    void unregisterMimRoute(const Uid& nodeId) override { mRoutes.removeRoute(nodeId); }
    [[nodiscard]] bool hasMimRoute(const Uid& nodeId) const override { return mRoutes.routes().contains(nodeId); }
    [[nodiscard]] const std::set<Uid>& getRemovedNodes() const override { return mRoutes.removedNodes(); }

    [[nodiscard]] std::uint32_t getQueueHighWater() const override { return mQueue.highWater(); }
    [[nodiscard]] std::uint32_t getQueueSize() const override { return mQueue.size(); }
    [[nodiscard]] std::uint32_t getQueueCapacity() const override { return MsgQueue::kCapacity; }
    [[nodiscard]] bool isCurrentThreadMimThread() const override { return mReactor.isCurrentThread(); }

    void doRegisterMessage(std::uint32_t id, std::unique_ptr<IMessageFactory> factory) override;
    [[nodiscard]] bool isMessageRegistered(std::uint32_t id) const override;

private:
    std::unique_ptr<MimRoute> makeRoute(const Uid& nodeId, MimRoute::Addresses addresses,
                                        std::unique_ptr<streams::IAsyncPDUStream> stream, bool external);

    std::shared_ptr<cc::syslog::ILogger> mLogger;
    std::unique_ptr<IMimChannelRangeStorage> mStorage;
    MimRouteChannelFilter mBlackList;
    MimRouteChannelFilter mWhiteList;
    std::chrono::milliseconds mRouteTimeout;
    std::uint32_t mTransmissions;
    std::function<void(int)> mRestart;
    async::AsyncTimerProvider mTimers{*this};
    FactoryRegistry mFactories;
    MimChannelProvider mChannels;
    MsgQueue mQueue;
    MimReactor mReactor;
    RouteManager mRoutes;
    ChannelPtr mReplyChannel;
};

}  // namespace cmb::mim
