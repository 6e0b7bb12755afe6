// The thread that empties the queue: each entry goes to the routes first, then to the channel's local subscribers.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cal/cpudriver/exit_handler.h"
#include "cmb/ams/watchdog_handler.h"
#include "cmb/hostinfra/abort_printer.h"
#include "cmb/hostinfra/temporal_semaphore.h"
#include "cmb/hostinfra/thread.h"
#include "cmb/mim/channel_provider.h"
#include "cmb/mim/msg_queue.h"
#include "cmb/mim/slow_call_reporter.h"
#include "cmb/mim/subscription_table.h"

namespace cmb::mim {

// What the reactor needs of the routes. Neither operation throws for a route that fails.
class IRouteManager {
public:
    // A local subscriber has been added to the channel.
    virtual void subscribe(const ChannelPtr& channel) = 0;
    // A local sender has shipped `message`, or an event if that is null.
    virtual void sendMessage(std::uint32_t channelId, const IMessage* message) = 0;

protected:
    ~IRouteManager() = default;
};

class MimReactor {
public:
    MimReactor(std::shared_ptr<cc::syslog::ILogger> logger, cal::cpudriver::ExitHandler& exitHandler, MsgQueue& queue,
               MimChannelProvider& channels, std::string name, cal::cpudriver::ICpuScheduler& cpuScheduler,
               ams::WatchdogHandler::Watchdog watchdog, std::chrono::microseconds subscriberLimit);
    ~MimReactor();

    void setRouteManager(IRouteManager* routes) { mRoutes = routes; }

    void start();
    void stop();
    [[nodiscard]] bool isCurrentThread() const { return mThreadHandle == getCurrentThreadHandle(); }

    // Takes effect before the next entry is dispatched.
    void subscribe(ChannelPtr channel, ISubscriber& subscriber) { mTable.subscribe(std::move(channel), subscriber); }
    void unsubscribe(std::unique_ptr<ISubscriber> subscriber);

    // Keeps `object` until the running callback, which may be its own, has returned. For any thread.
    void retire(std::shared_ptr<void> object);

    // The ids of the channels with local subscribers. For the reactor thread.
    [[nodiscard]] std::vector<std::uint32_t> getSubscriptions() const;

    void onAbort(cal::cpudriver::ExitHandler::ExitInfoPrinter& printer);

private:
    void wakeUp();
    void run();
    void processQueueElement();
    void attachPendingSubscriptions();
    void retryDeferredWakeUps();
    void dispatch(const MsgQueue::Entry& entry);
    void callSubscriber(SubscriberHandle& handle, const MsgQueue::Entry& entry);
    void logUnhandledException(const MsgQueue::Entry& entry);
    void collectGarbage();
    void setActivity(const char* name, std::uint32_t channelId);

    std::shared_ptr<cc::syslog::ILogger> mLogger;
    MsgQueue& mQueue;
    MimChannelProvider& mChannels;
    IRouteManager* mRoutes = nullptr;
    std::string mName;
    ams::WatchdogHandler::Watchdog mWatchdog;
    SlowCallReporter mSlowCalls;

    // One pass for each signal, and at most one entry in a pass.
    hostinfra::Semaphore mSema{0, "MimReactor::mSema"};
    hostinfra::TemporalSemaphore mWakeUp;
    hostinfra::Thread mThread;
    std::atomic<ThreadHandle> mThreadHandle{nullptr};
    std::atomic<bool> mStopped{true};

    SubscriptionTable mTable;

    hostinfra::Mutex mRetiredMutex{"MimReactor::mRetiredMutex"};
    std::vector<std::shared_ptr<void>> mRetired;
    std::atomic<bool> mHasRetired{false};

    // For the dump of the fatal stop. The name is null between passes.
    std::atomic<const char*> mCurrentName{nullptr};
    std::atomic<std::uint32_t> mCurrentChannel{kNoChannel};
    hostinfra::AbortPrinter mAbortPrinter;
};

}  // namespace cmb::mim
