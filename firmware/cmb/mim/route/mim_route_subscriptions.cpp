// How the two ends of a route keep each other's subscriptions current.

#include "cmb/mim/route/announcement.h"
#include "cmb/mim/route/mim_route.h"

namespace cmb::mim {

// Completes the handshake on the master only; a follower waits for the ack instead. Once
// connected, both ends take such lists, as when they have asked for one. Each list is complete, so
// the old record is cleared first.
void MimRoute::onMsgListOfSubscriptions(const MsgListOfSubscriptions& message) {
    const bool completesHandshake = !mFollower && mPhase == Phase::Exchanging;
    if (!completesHandshake && mPhase != Phase::Connected) {
        return;
    }
    mContext.log(1) << " onMsgListOfSubscriptions";
    mRemote.clear();
    recordAndRelay(message.subscriptions);
    if (completesHandshake) {
        enterConnected();
    }
    // Comes after enterConnected(), which stops the timer: sent in Connected, the ack starts it
    // again for the wait on a quiet peer.
    sendToPeer(MsgListOfSubscriptionsAck());
}

void MimRoute::onMsgListOfSubscriptionsUpdate(const MsgListOfSubscriptionsUpdate& message) {
    if (!exchangesSubscriptions()) {
        return;
    }
    if (auto line = mContext.log(1)) {
        line << "on" << message.str();
    }
    recordAndRelay(message.subscriptions);
}

// With the range of a pool the list may no longer fit in the frame that brought it, so it is relayed in parts.
void MimRoute::recordAndRelay(const Subscriptions& announced) {
    const Subscriptions subscriptions = mRemote.withAutoSubscribe(announced);
    // Only a master names a peer address, the private channel it sends on. The follower listens
    // there, so its list may name that channel, and update() has to let it through.
    mRemote.update(subscriptions, mFollower ? kNoChannel : mAddresses.remoteAdr->id());
    if (auto line = mContext.log(1)) {
        line << "routing: " << subscriptions.packStr();
    }
    for (Subscriptions& part : splitIntoUpdates(subscriptions)) {
        mContext.manager.forwardSubscribeMessage(*this, *MsgListOfSubscriptionsUpdate::make(std::move(part)));
    }
}

void MimRoute::onMsgSubscription(const MsgSubscription& message) {
    if (!exchangesSubscriptions()) {
        return;
    }
    const std::uint32_t id = message.channel;
    mContext.log(1) << " onMsgSubscription(ch=" << id << ")";
    if (!kPublicChannels.contains(id)) {
        mContext.log(5) << "::onMsgSubscription(ch=" << id
                        << (kLocalChannels.contains(id) ? "), local channels must NOT be send to remote nodes"
                                                        : "), private channels must NOT be send to remote nodes");
        return;
    }
    // addPublic() is true for a known id too, so a repeated subscription is passed on again. One
    // that the filter or the size limit refuses is not passed on, but it is still acknowledged.
    if (mRemote.addPublic(id)) {
        mContext.manager.forwardSubscribe(*this, mContext.channels.allocChannel(id, ""));
    }
    sendToPeer(MsgSubscriptionAck());
}

void MimRoute::onMsgRequestSubscriptions(const MsgRequestSubscriptions& /*message*/) {
    // Before that the handshake itself brings the lists across.
    if (mPhase == Phase::Connected) {
        mContext.log(1) << (isInternal() ? " onMsgRequestSubscriptions()" : " onMsgRequestSubscriptions() external");
        sendListOfSubscriptions();
    }
}

void MimRoute::sendListOfSubscriptions() {
    sendToPeer(*MsgListOfSubscriptions::make(subscriptionsToAnnounce()));
}

Subscriptions MimRoute::subscriptionsToAnnounce() const {
    Announcement announcement = mContext.manager.subscriptionsToAnnounce(*this);
    if (announcement.leftOut != 0) {
        mContext.log(4) << "::subscriptionsToAnnounce " << announcement.leftOut
                        << " subscriptions left out, the list has to fit in one frame";
    }
    // The move is needed because a member of a local object is not moved implicitly on return;
    // without it the lists would be copied.
    return std::move(announcement.subscriptions);
}

// A peer that borrows its private ids from this node is not told.
bool MimRoute::announcesNewSubscriptions() const {
    return exchangesSubscriptions() && mContext.manager.getPrivatePool(nodeId()).ids.empty();
}

// A private id would be refused by the peer's onMsgSubscription(), so it is dropped here without a
// log line.
void MimRoute::sendSubscribe(const ChannelPtr& channel) {
    if (announcesNewSubscriptions() && kPublicChannels.contains(channel->id())) {
        mContext.log(2) << "::sendSubscribe(ch=" << channel->id() << ", description=" << channel->description() << ")";
        sendToPeer(*MsgSubscription::make(channel->id()));
    }
}

// Sends the message unchanged and looks at no ids; those of an update are checked by the peer when
// it records them.
void MimRoute::sendSubscribeMessage(const IMessage& message) {
    if (!announcesNewSubscriptions()) {
        return;
    }
    if (auto line = mContext.log(2)) {
        line << "::sendSubscribe(msg=" << message.str() << ")";
    }
    sendToPeer(message);
}

}  // namespace cmb::mim
