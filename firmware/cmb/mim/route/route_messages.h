// The messages with which two nodes set up a route and keep each other's subscriptions (docs/middleware-routes.md).
#pragma once

#include <optional>
#include <vector>

#include "cmb/mim/channel.h"
#include "cmb/mim/message.h"
#include "cmb/serialize/uid.h"

namespace cmb::mim {

// Not on the wire: the receiving route fills it in, so that no route acts on what another one's peer has said.
struct RouteMessageSource {
    std::optional<Uid> receivedFrom;
};

template <typename T>
struct RouteMessage : Message<T>, RouteMessageSource {};

struct MsgRemoteNodeAdr : RouteMessage<MsgRemoteNodeAdr> {
    static constexpr std::string_view kTypeName = "cmb::core::mim::MsgRemoteNodeAdr";
    static auto fields(auto& self) { return std::tie(self.remoteAdr, self.localAdr, self.hostNodeAdr); }

    std::uint32_t remoteAdr = 0;  // the master sends on it
    std::uint32_t localAdr = 0;   // the master receives on it
    std::uint32_t hostNodeAdr = 0;
};

struct MsgRemoteNodeAdrAck : RouteMessage<MsgRemoteNodeAdrAck> {
    static constexpr std::string_view kTypeName = "cmb::core::mim::MsgRemoteNodeAdrAck";
    static auto fields(auto& self) { return std::tie(self.remoteNodeAdr, self.privatePoolSize); }

    std::uint32_t remoteNodeAdr = 0;
    std::uint32_t privatePoolSize = 0;
};

struct MsgSetupMim : RouteMessage<MsgSetupMim> {
    enum class ErrorCode : std::uint32_t { Ok, PoolSizeInvalid, PoolBadAlloc };

    struct Subscriptions : serialize::Record<Subscriptions, serialize::Versioned<>> {
        static auto fields(auto& self) { return std::tie(self.ranges, self.singles); }

        // Sorts both lists and drops duplicates, local ids, and singles that a range covers.
        void normalise();
        [[nodiscard]] std::string packStr() const;

        std::vector<MimChannelRange> ranges;
        std::vector<std::uint32_t> singles;
    };

    static constexpr std::string_view kTypeName = "cmb::core::mim::MsgSetupMim";
    static auto fields(auto& self) {
        return std::tie(self.errorCode, self.privatePoolRange, self.privatePool, self.subscriptions);
    }

    ErrorCode errorCode = ErrorCode::Ok;
    MimChannelRange privatePoolRange;
    std::vector<std::uint32_t> privatePool;
    Subscriptions subscriptions;
};

using Subscriptions = MsgSetupMim::Subscriptions;

const char* nameOf(MsgSetupMim::ErrorCode code);

struct MsgRequestSubscriptions : RouteMessage<MsgRequestSubscriptions> {
    static constexpr std::string_view kTypeName = "cmb::core::mim::MsgRequestSubscriptions";
};

struct MsgListOfSubscriptions : RouteMessage<MsgListOfSubscriptions> {
    static constexpr std::string_view kTypeName = "cmb::core::mim::MsgListOfSubscriptions";
    static auto fields(auto& self) { return std::tie(self.subscriptions); }

    Subscriptions subscriptions;
};

struct MsgListOfSubscriptionsUpdate : RouteMessage<MsgListOfSubscriptionsUpdate> {
    static constexpr std::string_view kTypeName = "cmb::core::mim::MsgListOfSubscriptionsUpdate";
    static auto fields(auto& self) { return std::tie(self.subscriptions); }

    [[nodiscard]] std::string str() const override {
        return "MsgListOfSubscriptionsUpdate(" + subscriptions.packStr() + ")";
    }

    Subscriptions subscriptions;
};

struct MsgListOfSubscriptionsAck : RouteMessage<MsgListOfSubscriptionsAck> {
    static constexpr std::string_view kTypeName = "cmb::core::mim::MsgListOfSubscriptionsAck";
};

struct MsgSubscription : RouteMessage<MsgSubscription> {
    static constexpr std::string_view kTypeName = "cmb::core::mim::MsgSubscription";
    static auto fields(auto& self) { return std::tie(self.channel); }

    std::uint32_t channel = 0;
};

struct MsgSubscriptionAck : RouteMessage<MsgSubscriptionAck> {
    static constexpr std::string_view kTypeName = "cmb::core::mim::MsgSubscriptionAck";
};

}  // namespace cmb::mim
