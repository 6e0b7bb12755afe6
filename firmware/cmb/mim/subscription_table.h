// Who subscribes to which channel. The table itself belongs to the reactor thread and has no lock: other threads
// leave their subscriptions in a pending list and the channels they have left in a bin, and the reactor takes both
// over.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "cc/syslog/logger.h"
#include "cmb/hostinfra/mutex.h"
#include "cmb/mim/subscriber.h"
#include "cmb/mim/subscriber_handle.h"

namespace cmb::mim {

class SubscriptionTable final : private SubscriberHandle::IUnsubscribeNotification {
public:
    // In subscription order. Some may be detached already.
    using Handles = std::vector<std::shared_ptr<SubscriberHandle>>;
    using Visitor = std::function<void(const ChannelPtr&)>;

    // `wakeReactor` is called whenever another thread has left something to do.
    SubscriptionTable(cc::syslog::ILogger& logger, std::function<void()> wakeReactor)
        : mLogger(logger), mWakeReactor(std::move(wakeReactor)) {}

    // For any thread.
    void subscribe(ChannelPtr channel, ISubscriber& subscriber);

    [[nodiscard]] bool hasPending() const { return mHasPending; }
    void attachPending(const Visitor& onAttached);
    void collectGarbage();
    void detachAll();

    // Null without subscribers. Stays valid until one of the three operations above.
    [[nodiscard]] const Handles* find(const ChannelPtr& channel) const;

    // The channels that have an attached handle.
    void forEachChannel(const Visitor& visit) const;

private:
    void unsubscribeEvent(SubscriberHandle& handle) override;

    cc::syslog::ILogger& mLogger;
    std::function<void()> mWakeReactor;
    // Keeps every subscribed channel alive.
    std::map<ChannelPtr, Handles> mTable;

    hostinfra::Mutex mPendingSubscribesMutex{"MimReactor::mPendingSubscribesMutex"};
    std::vector<std::pair<ChannelPtr, std::shared_ptr<SubscriberHandle>>> mPending;
    std::atomic<bool> mHasPending{false};

    hostinfra::Mutex mGarbageBinMutex{"MimReactor::mGarbageBinMutex"};
    std::vector<ChannelPtr> mGarbageBin;
    std::atomic<bool> mHasGarbage{false};
};

}  // namespace cmb::mim
