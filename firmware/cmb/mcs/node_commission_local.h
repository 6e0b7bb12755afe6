// Whoever commissions nodes hears of them through this. The boot loader has no such party.
#pragma once

#include "cmb/mcs/node_messages.h"
#include "cmb/mim/channel.h"

namespace cmb::nms::commission {

class INodeCommissionLocal {
public:
    virtual ~INodeCommissionLocal() = default;

    virtual void nodeDetected(const Uid& node, std::uint8_t flag) = 0;
    virtual void nodeLost(const Uid& node) = 0;
    virtual void hostConnected(const mcs::MsgHostConnectionStatus& status) = 0;
    virtual void networkServiceReady(const mim::ChannelPtr& networkServiceCh) = 0;
};

}  // namespace cmb::nms::commission
