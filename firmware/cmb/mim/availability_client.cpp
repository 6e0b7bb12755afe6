#include "cmb/mim/availability_client.h"

namespace cmb::mim {
namespace {

constexpr std::chrono::milliseconds kRetryDelay(30);

}  // namespace

AvailabilityNegotiationClient::AvailabilityNegotiationClient(std::string name, IMim& mim,
                                                             std::shared_ptr<cc::syslog::ILogger> logger,
                                                             async::IAsyncTimerProvider& timers,
                                                             std::function<void()> onAllReady)
    : mName(std::move(name)),
      mDescription("AvailabilityNegotiationClient(name=" + mName + ")"),
      mMim(mim),
      mLogger(std::move(logger)),
      mOnAllReady(std::move(onAllReady)),
      mRetryTimer(timers.create(mDescription, [this] { onRetry(); })) {}

AvailabilityNegotiationClient::~AvailabilityNegotiationClient() {
    mSubscribers.clear();
    mRetryTimer->stop();
}

void AvailabilityNegotiationClient::add(const BrokerBase& broker, std::uint32_t replyChannelId,
                                        std::unique_ptr<ISubscriber> subscriber, RequestFactory makeRequest) {
    const Dependency dependency{broker, mMim.allocChannel(broker.channelId, mDescription + ": Server Broker Channel"),
                                std::move(makeRequest)};
    {
        const std::lock_guard lock(mLock);
        mSubscribers.push_back(std::move(subscriber));
        mPending.emplace(replyChannelId, dependency);
    }
    ask(dependency);
    mRetryTimer->start(kRetryDelay);
}

void AvailabilityNegotiationClient::ask(const Dependency& dependency) {
    try {
        mMim.ship(dependency.brokerChannel, dependency.makeRequest());
    } catch (const std::runtime_error&) {
        // The full queue has been logged, and the next pass asks again.
    }
}

void AvailabilityNegotiationClient::onAnswer(std::uint32_t replyChannelId, std::uint32_t serviceChannelId) {
    if (kLocalChannels.contains(serviceChannelId)) {
        mLogger->makeLine5() << "Client " << mName << " got the local service channel " << serviceChannelId;
        return;
    }
    ChannelPtr serviceChannel = mMim.allocChannel(serviceChannelId, mDescription + ": Service Channel");

    const auto locked = [this](auto access) {
        const std::lock_guard lock(mLock);
        return access();
    };
    const auto answered = locked([&] { return mPending.extract(replyChannelId); });
    if (answered.empty()) {
        return;
    }
    const BrokerBase& broker = answered.mapped().broker;
    mLogger->makeLine2() << "Server " << broker.name << " ready for client " << mName;
    broker.callback(std::move(serviceChannel));

    if (mOnAllReady && locked([this] { return mPending.empty(); })) {
        mLogger->makeLine2() << "All servers ready for client " << mName;
        mOnAllReady();
    }
}

void AvailabilityNegotiationClient::onRetry() {
    // The reactor does not wait for the lock: this pass can be left to the next.
    if (mLock.tryLock()) {
        const auto unlock = gsl::finally([this] { mLock.unlock(); });
        if (mPending.empty()) {
            return;
        }
        for (const auto& [replyChannelId, dependency] : mPending) {
            ask(dependency);
        }
    }
    mRetryTimer->start(kRetryDelay);
}

}  // namespace cmb::mim
