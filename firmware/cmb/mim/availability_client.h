// Asks the services that a component depends on for their channels, every 30 ms until each has answered.
// Any thread may add dependencies; the callbacks run on the reactor thread.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "cmb/async/async_timer.h"
#include "cmb/hostinfra/spin_lock.h"
#include "cmb/mim/mim_interface.h"
#include "cmb/mim/service_messages.h"

namespace cmb::mim {

struct BrokerBase {
    std::uint32_t channelId = kNoChannel;
    std::function<void(ChannelPtr serviceChannel)> callback;
    std::string name;
};

// One dependency: where to ask, and with which messages.
template <typename Request, typename Answer>
struct Broker : BrokerBase {
    Broker(std::uint32_t brokerChannelId, std::function<void(ChannelPtr)> onReady, std::string serviceName)
        : BrokerBase{brokerChannelId, std::move(onReady), std::move(serviceName)} {}
};

class AvailabilityNegotiationClient {
public:
    AvailabilityNegotiationClient(std::string name, IMim& mim, std::shared_ptr<cc::syslog::ILogger> logger,
                                  async::IAsyncTimerProvider& timers, std::function<void()> onAllReady = nullptr);
    ~AvailabilityNegotiationClient();

    template <typename Request, typename Answer>
    void addDependency(const Broker<Request, Answer>& broker) {
        const ChannelPtr reply = mMim.allocChannel(mDescription + ": Reply Channel");
        auto subscriber = mMim.registerAndListen<Answer>(
            reply, [this, id = reply->id()](const Answer& answer) { onAnswer(id, answer.mServiceChannel); });
        add(broker, reply->id(), std::move(subscriber),
            [id = reply->id()] { return Request::make(kServiceReplyId, id); });
    }

private:
    using RequestFactory = std::function<std::unique_ptr<IMessage>()>;

    struct Dependency {
        BrokerBase broker;
        ChannelPtr brokerChannel;
        RequestFactory makeRequest;
    };

    void add(const BrokerBase& broker, std::uint32_t replyChannelId, std::unique_ptr<ISubscriber> subscriber,
             RequestFactory makeRequest);
    void ask(const Dependency& dependency);
    void onAnswer(std::uint32_t replyChannelId, std::uint32_t serviceChannelId);
    void onRetry();

    std::string mName;
    std::string mDescription;
    IMim& mMim;
    std::shared_ptr<cc::syslog::ILogger> mLogger;
    std::function<void()> mOnAllReady;

    hostinfra::SpinLock mLock;
    // By reply channel id.
    std::map<std::uint32_t, Dependency> mPending;
    std::unique_ptr<async::IAsyncTimer> mRetryTimer;
    // Kept to the end, so that the destructor waits for an answer that is being handled.
    std::vector<std::unique_ptr<ISubscriber>> mSubscribers;
};

}  // namespace cmb::mim
