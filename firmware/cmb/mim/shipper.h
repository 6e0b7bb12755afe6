// The sending half of the middleware. Any thread on either core may ship.
#pragma once

#include <memory>

#include "cmb/mim/channel.h"
#include "cmb/mim/message.h"

namespace cmb::mim {

class IShipper {
public:
    virtual ~IShipper() = default;

    // Queues the message for the channel's local and remote subscribers. With a full queue it throws
    // std::runtime_error, and the message is lost. An empty channel is only logged.
    virtual void ship(ChannelPtr channel, std::unique_ptr<IMessage> message) = 0;

    // The same for an event without a message.
    virtual void ship(ChannelPtr channel) = 0;
};

}  // namespace cmb::mim
