// A route joins this node with one other over a packet stream (docs/middleware-routes.md). This is its upper half:
// the handshake, the exchange of subscriptions, and the reports to its owner.
//
// Any report may make the owner remove the route. It then lives on, stopped, until the running callback has returned.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cmb/mim/route/remote_subscriptions.h"
#include "cmb/mim/route/route_interface.h"
#include "cmb/mim/route/route_link.h"

namespace cmb::mim {

class MimRoute final : public IMimRoute {
public:
    // A master comes with `localAdr` and `remoteAdr`; a follower has neither, and learns both from its master.
    struct Addresses {
        ChannelPtr localNodeAdr{};
        ChannelPtr localAdr{};   // the route receives on it
        ChannelPtr remoteAdr{};  // the route sends on it
        ChannelPtr remoteNodeAdr{};
    };

    struct Settings {
        std::chrono::milliseconds timeout;
        std::uint32_t transmissions;  // 0 for no limit
        MimRouteChannelFilter filter;
        bool internal;
    };

    // Throws std::invalid_argument for addresses that fit neither role, or a stream with too small an MTU.
    MimRoute(RouteContext context, Addresses addresses, std::unique_ptr<streams::IAsyncPDUStream> stream,
             Settings settings);

    [[nodiscard]] const Uid& nodeId() const override { return mContext.nodeId; }
    [[nodiscard]] bool isInternal() const override { return mSettings.internal; }

    std::unique_ptr<MimRouteHandle> connect(RouteStatusCallback callback) override;
    void stop() override;

    [[nodiscard]] bool isSubscribed(std::uint32_t channelId) const override { return mRemote.contains(channelId); }
    void getRemoteSubscriptions(Subscriptions& appendTo) const override { mRemote.appendTo(appendTo); }

    void sendMessage(std::uint32_t channelId, const IMessage* message) override;
    void forwardFrame(const FrameHeader& header, const ByteRing& frame) override;
    void sendSubscribe(const ChannelPtr& channel) override;
    void sendSubscribeMessage(const IMessage& message) override;

private:
    enum class Phase { Idle, Addressing, Exchanging, Connected };

    using Handlers = std::vector<std::unique_ptr<ISubscriber>>;

    template <typename T>
    std::unique_ptr<ISubscriber> listen(ChannelPtr channel, void (MimRoute::*handler)(const T&)) {
        auto subscriber = std::make_unique<Subscriber<T>>([this, handler](const T& message) {
            if (message.receivedFrom == nodeId() && mLink.isOpen()) {
                (this->*handler)(message);
            }
        });
        mContext.manager.subscribeLocally(std::move(channel), *subscriber);
        return subscriber;
    }

    template <typename... Messages>
    void listenOnLocalAdr(void (MimRoute::*... handlers)(const Messages&)) {
        mHandlers.clear();
        (mHandlers.push_back(listen(mAddresses.localAdr, handlers)), ...);
    }

    // mim_route.cpp
    void sendToPeer(const IMessage& message) { sendMessage(mAddresses.remoteAdr->id(), &message); }
    void report(NodeConnectionState state);
    void startTimer(std::function<void()> onExpiry);
    void rearmTimer();
    void onStreamError();

    // mim_route_handshake.cpp
    void startAsMaster();
    void startAsFollower();
    void onMsgRemoteNodeAdr(const MsgRemoteNodeAdr& message);
    void onMsgRemoteNodeAdrAck(const MsgRemoteNodeAdrAck& message);
    void onMsgSetupMim(const MsgSetupMim& message);
    void onMsgListOfSubscriptionsAck(const MsgListOfSubscriptionsAck& message);
    [[nodiscard]] bool isUsableAddress(std::uint32_t id) const;
    MsgSetupMim::ErrorCode assignPrivatePool(std::uint32_t size);
    void enterConnected();
    void retransmitUntilAnswered(std::string what, std::uint32_t channelId, std::shared_ptr<IMessage> message);
    // `opening` is followed by the local address.
    void awaitAnswer(const char* opening);
    // `activity` follows the count, as in ". timeout transmitting ".
    bool countTimeout(const char* activity, const std::string& what, const char* ending);

    // mim_route_subscriptions.cpp
    void onMsgListOfSubscriptions(const MsgListOfSubscriptions& message);
    void onMsgListOfSubscriptionsUpdate(const MsgListOfSubscriptionsUpdate& message);
    void onMsgSubscription(const MsgSubscription& message);
    void onMsgRequestSubscriptions(const MsgRequestSubscriptions& message);
    void recordAndRelay(const Subscriptions& announced);
    void sendListOfSubscriptions();
    [[nodiscard]] Subscriptions subscriptionsToAnnounce() const;
    [[nodiscard]] bool exchangesSubscriptions() const { return mPhase >= Phase::Exchanging; }
    [[nodiscard]] bool announcesNewSubscriptions() const;

    RouteContext mContext;
    Settings mSettings;
    RemoteSubscriptions mRemote;
    Addresses mAddresses;
    bool mFollower;
    RouteLink mLink;
    Phase mPhase = Phase::Idle;
    std::shared_ptr<MimRouteHandle::GuardedFunction> mStatusCallback;

    // One timer for retransmitting, for awaiting an answer and, once connected, for asking a quiet peer.
    std::function<void()> mOnExpiry;
    std::uint32_t mRetryCount = 0;
    std::unique_ptr<async::IAsyncTimer> mTimer;

    std::unique_ptr<ISubscriber> mAnnouncementHandler;
    Handlers mHandlers;
};

}  // namespace cmb::mim
