// Tells those who ask on a well-known broker channel where a service takes its requests, once it is ready.
#pragma once

#include <atomic>
#include <functional>
#include <string>

#include "cmb/mim/mim_interface.h"
#include "cmb/mim/service_messages.h"

namespace cmb::mim {

class AvailabilityNegotiationServer {
public:
    // The two messages only select the types. If there is an `isReady` test, it decides instead of `setReady`.
    template <typename Request, typename Answer>
    AvailabilityNegotiationServer(std::string name, IMim& mim, std::shared_ptr<cc::syslog::ILogger> logger,
                                  std::uint32_t brokerChannelId, std::uint32_t serviceChannelId,
                                  const Request& /*request*/, const Answer& /*answer*/,
                                  std::function<bool()> isReady = nullptr)
        : mName(std::move(name)),
          mMim(mim),
          mLogger(std::move(logger)),
          mBrokerChannel(mim.allocChannel(brokerChannelId, "Server Broker Channel")),
          mServiceChannel(mim.allocChannel(serviceChannelId, "Service Channel")),
          mIsReady(std::move(isReady)),
          mSubscriber(mim.registerAndListen<Request>(mBrokerChannel, [this](const Request& request) {
              answer(request.mReplyChannel, Answer::make(kServiceReplyId, mServiceChannel->id()));
          })) {}

    // For good.
    void setReady();

private:
    void answer(std::uint32_t replyChannelId, std::unique_ptr<IMessage> message);

    std::string mName;
    IMim& mMim;
    std::shared_ptr<cc::syslog::ILogger> mLogger;
    ChannelPtr mBrokerChannel;
    ChannelPtr mServiceChannel;
    std::function<bool()> mIsReady;
    std::atomic<bool> mReady{false};
    std::unique_ptr<ISubscriber> mSubscriber;
};

}  // namespace cmb::mim
