/*
 * Builds a route, starts it in one of two roles and stops it, and holds the sending, timer and
 * reporting steps that the handshake and subscription code build on. The constructor fixes the
 * role, and connect() reports ESTABLISHING before it starts the handshake for that role. One timer
 * serves all phases and runs whatever step was stored last.
 */
#include "cmb/mim/route/mim_route.h"

#include <stdexcept>

namespace cmb::mim {
namespace {

MimRoute::Addresses checked(MimRoute::Addresses addresses, const Uid& nodeId) {
    const std::string route = "MimRoute(nodeId=" + nodeId.str();
    // The negations turn both pointers into bools, so this is true when just one of them is set.
    if (!addresses.localAdr != !addresses.remoteAdr) {
        throw std::invalid_argument(route + ") remoteAdr and localAdr must both equal nullptr or !nullptr");
    }
    if (!addresses.localNodeAdr) {
        throw std::invalid_argument(route + ") localNodeAdr cannot be nullptr");
    }
    return addresses;
}

}  // namespace

MimRoute::MimRoute(RouteContext context, Addresses addresses, std::unique_ptr<streams::IAsyncPDUStream> stream,
                   Settings settings)
    : mContext(std::move(context)),
      mSettings(std::move(settings)),
      mRemote(mContext, mSettings.filter),
      mAddresses(checked(std::move(addresses), mContext.nodeId)),
      mFollower(!mAddresses.localAdr),
      mLink(mContext, std::move(stream), [this] { onStreamError(); }),
      mTimer(mContext.timers.create(mContext.name, [this] { mContext.runOwnStep([this] { mOnExpiry(); }); })) {
    registerMessages<MsgRemoteNodeAdr, MsgRemoteNodeAdrAck, MsgSetupMim, MsgRequestSubscriptions,
                     MsgListOfSubscriptions, MsgListOfSubscriptionsUpdate, MsgListOfSubscriptionsAck, MsgSubscription,
                     MsgSubscriptionAck>(mContext.factories);
}

// A route can be connected once: an empty callback or a second call gives null and changes
// nothing.
std::unique_ptr<MimRouteHandle> MimRoute::connect(RouteStatusCallback callback) {
    if (!callback || mStatusCallback) {
        return nullptr;
    }
    mStatusCallback = std::make_shared<MimRouteHandle::GuardedFunction>(std::move(callback));
    auto handle = std::make_unique<MimRouteHandle>(mStatusCallback);
    report(NodeConnectionState::ESTABLISHING);
    if (mFollower) {
        startAsFollower();
    } else {
        startAsMaster();
    }
    return handle;
}

void MimRoute::stop() {
    mTimer->stop();
    mLink.close();
    // Comes last, so that an owner called from here finds the timer stopped and the link closed.
    report(NodeConnectionState::DISCONNECTED);
}

void MimRoute::sendMessage(std::uint32_t channelId, const IMessage* message) {
    mLink.send(channelId, message);
    // During the handshake a send leaves the timer alone, or other traffic would keep putting off
    // a retransmission.
    if (mPhase == Phase::Connected) {
        rearmTimer();
    }
}

void MimRoute::forwardFrame(const FrameHeader& header, const ByteRing& frame) {
    mLink.forward(header, frame);
    if (mPhase == Phase::Connected) {
        rearmTimer();
    }
}

void MimRoute::report(NodeConnectionState state) {
    if (!mStatusCallback) {
        return;
    }
    const ChannelPtr& own = mAddresses.localNodeAdr;
    const ChannelPtr& peer = mAddresses.remoteNodeAdr;
    // Both roles report the master's node address first and the follower's second. A master does
    // not know the latter until the ack arrives, so an empty channel stands in.
    if (mFollower) {
        mStatusCallback->call(nodeId(), peer, own, state);
    } else {
        mStatusCallback->call(nodeId(), own, peer ? peer : std::make_shared<MimChannel>(), state);
    }
}

void MimRoute::startTimer(std::function<void()> onExpiry) {
    mOnExpiry = std::move(onExpiry);
    rearmTimer();
}

void MimRoute::rearmTimer() {
    // The owner may have stopped the route during a report, and its timer must not start running
    // again after that.
    if (mLink.isOpen()) {
        mTimer->start(mSettings.timeout);
    }
}

void MimRoute::onStreamError() {
    // Until then the timers of the handshake deal with a peer that cannot be reached.
    if (mPhase == Phase::Connected) {
        mContext.log(4) << "lost connection removing route to node: " << nodeId();
        mContext.manager.removeRoute(nodeId());
    }
}

}  // namespace cmb::mim
