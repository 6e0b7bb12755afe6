#include "cmb/mim/reactor.h"

#include <typeinfo>

#include "cmb/hostinfra/diagnostics.h"
#include "soc/global_timer.h"

namespace cmb::mim {
namespace {

constexpr std::uint32_t kStackSize = 32000;
constexpr std::uint32_t kIdsCollectedWhileBusy = 3;
constexpr cc::syslog::Level kLevelFatal = 8;

// Takes a subscriber through the queue, so that it dies on the reactor thread after all that was shipped before.
struct DeleteSubscriberMsg : Message<DeleteSubscriberMsg> {
    static constexpr std::string_view kTypeName = "DeleteSubscriberMsg";

    std::unique_ptr<ISubscriber> subscriber;
};

// Mangled, since demangling allocates.
const char* rawTypeName(const IMessage& message) {
    return typeid(message).name();
}

}  // namespace

MimReactor::MimReactor(std::shared_ptr<cc::syslog::ILogger> logger, cal::cpudriver::ExitHandler& exitHandler,
                       MsgQueue& queue, MimChannelProvider& channels, std::string name,
                       cal::cpudriver::ICpuScheduler& cpuScheduler, ams::WatchdogHandler::Watchdog watchdog,
                       std::chrono::microseconds subscriberLimit)
    : mLogger(std::move(logger)),
      mQueue(queue),
      mChannels(channels),
      mName(std::move(name)),
      mWatchdog(std::move(watchdog)),
      mSlowCalls(*mLogger, subscriberLimit),
      mWakeUp(cpuScheduler, mSema),
      mTable(*mLogger, [this] { wakeUp(); }),
      mAbortPrinter(exitHandler, [this](auto& printer) { onAbort(printer); }) {
    mQueue.setNotify([this] { wakeUp(); });
    mWatchdog.reportIdle();
}

MimReactor::~MimReactor() {
    try {
        stop();
    } catch (const std::exception& error) {
        mLogger->makeLine5() << "~MimReactor() threw!: " << error.what();
    } catch (...) {
        mLogger->makeLine5() << "~MimReactor() threw!: none std::exception";
    }
    mQueue.setNotify(nullptr);
}

void MimReactor::start() {
    if (mStopped.exchange(false)) {
        mThread =
            hostinfra::Thread(mLogger, {mName + "Reactor", hostinfra::kPriorityReactor, kStackSize}, [this] { run(); });
    }
}

void MimReactor::stop() {
    mStopped = true;
    if (mThread.joinable()) {
        mSema.signal();
        mThread.join();
        mThreadHandle = nullptr;
    }
    mTable.detachAll();
    mWatchdog.reportIdle();
}

void MimReactor::unsubscribe(std::unique_ptr<ISubscriber> subscriber) {
    if (!subscriber) {
        return;
    }
    subscriber->unsubscribe();
    auto message = std::make_unique<DeleteSubscriberMsg>();
    message->subscriber = std::move(subscriber);
    MsgQueue::Entry entry{std::make_shared<MimChannel>(), std::move(message), MsgQueue::Origin::Middleware};
    if (!mQueue.tryPush(entry)) {
        retire(std::move(entry.message));
    }
}

void MimReactor::retire(std::shared_ptr<void> object) {
    {
        const std::lock_guard lock(mRetiredMutex);
        mRetired.push_back(std::move(object));
        mHasRetired = true;
    }
    wakeUp();
}

std::vector<std::uint32_t> MimReactor::getSubscriptions() const {
    std::vector<std::uint32_t> ids;
    mTable.forEachChannel([&](const ChannelPtr& channel) { ids.push_back(channel->id()); });
    return ids;
}

void MimReactor::wakeUp() {
    mWatchdog.reportWoken();
    mWakeUp.signal();
}

void MimReactor::run() {
    mThreadHandle = getCurrentThreadHandle();
    while (!mStopped) {
        processQueueElement();
        if (mQueue.size() == 0) {
            mWatchdog.reportIdle();
        }
        mSema.wait();
    }
}

void MimReactor::processQueueElement() {
    {
        MsgQueue::Entry entry;
        const bool popped = mQueue.pop(entry);
        // Before the subscribers can take the room that the entry has left.
        retryDeferredWakeUps();
        if (popped) {
            dispatch(entry);
        }
        setActivity("[garbage collecting...]", kNoChannel);
    }
    collectGarbage();
    setActivity(nullptr, kNoChannel);
}

void MimReactor::attachPendingSubscriptions() {
    if (mTable.hasPending()) {
        mTable.attachPending([this](const ChannelPtr& channel) {
            if (mRoutes != nullptr) {
                mRoutes->subscribe(channel);
            }
        });
    }
}

void MimReactor::retryDeferredWakeUps() {
    if (mQueue.takeDeferredFlag()) {
        attachPendingSubscriptions();
        mTable.forEachChannel([this](const ChannelPtr& channel) { mQueue.retryDeferred(channel); });
    }
}

void MimReactor::dispatch(const MsgQueue::Entry& entry) {
    setActivity(entry.message ? rawTypeName(*entry.message) : "[no message]", entry.channel->id());
    attachPendingSubscriptions();
    if (entry.origin == MsgQueue::Origin::Sender && mRoutes != nullptr) {
        mRoutes->sendMessage(entry.channel->id(), entry.message.get());
    }
    if (const auto* handles = mTable.find(entry.channel)) {
        for (const auto& handle : *handles) {
            callSubscriber(*handle, entry);
        }
    }
}

void MimReactor::callSubscriber(SubscriberHandle& handle, const MsgQueue::Entry& entry) {
    const SubscriberHandle::LockedPointer subscriber(handle);
    if (!subscriber) {
        return;
    }
    const std::uint64_t start = soc::globalTimerCount();
    try {
        if (entry.message) {
            subscriber->handleEvent(*entry.channel, *entry.message);
        } else {
            subscriber->handleEvent(*entry.channel);
        }
    } catch (...) {
        logUnhandledException(entry);
        // A peer must not be able to restart the board.
        if (entry.origin != MsgQueue::Origin::Route) {
            throw;
        }
    }
    mSlowCalls.judge(entry, soc::globalTimerCount() - start);
    mWatchdog.reportBusy();
}

void MimReactor::logUnhandledException(const MsgQueue::Entry& entry) {
    mLogger->makeLine(kLevelFatal) << describeCall("UNHANDLED EXCEPTION in Subscriber<", entry);
    try {
        throw;
    } catch (const std::exception& error) {
        hostinfra::logException(*mLogger, kLevelFatal, error);
    } catch (...) {
        mLogger->makeLine(kLevelFatal) << "non std::exception";
    }
}

void MimReactor::collectGarbage() {
    if (mHasRetired.exchange(false)) {
        // Destructors run outside the lock, since they may retire more.
        std::vector<std::shared_ptr<void>> retired;
        const std::lock_guard lock(mRetiredMutex);
        retired.swap(mRetired);
    }
    mTable.collectGarbage();
    mChannels.garbageCollect(mQueue.size() != 0 ? kIdsCollectedWhileBusy : MimChannelProvider::kNoLimit);
}

void MimReactor::setActivity(const char* name, std::uint32_t channelId) {
    mCurrentChannel = channelId;
    mCurrentName = name;
}

void MimReactor::onAbort(cal::cpudriver::ExitHandler::ExitInfoPrinter& printer) {
    printer.print("** MimReactor:").newLine().print("Current: ");
    if (const char* name = mCurrentName) {
        printer.print("ch ").print(mCurrentChannel.load()).print(" ").print(name).newLine();
    } else {
        printer.print("Idle").newLine();
    }
    printer.print("MsgQueue: size ").print(mQueue.size()).print(" highwater ").print(mQueue.highWater()).newLine();
    while (const MsgQueue::Entry* entry = mQueue.abandonNext()) {
        const MimChannel& channel = *entry->channel;
        printer.print(" - ").print(channel.id()).print(" \t'").print(channel.description().c_str()).print("'");
        if (entry->message) {
            printer.tab().print(rawTypeName(*entry->message)).print(" \t");
        }
        printer.newLine();
    }
    printer.print("** MimReactor end").newLine();
}

}  // namespace cmb::mim
