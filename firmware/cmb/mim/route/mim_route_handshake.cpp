// How a route gets from its start to CONNECTED, or gives up.

#include <stdexcept>

#include "cc/text.h"
#include "cmb/mim/route/mim_route.h"

namespace cmb::mim {
namespace {

constexpr std::uint32_t kMaxTimeoutWarnings = 10;

}  // namespace

void MimRoute::startAsMaster() {
    // The handlers go in before the announcement goes out, so that a quick answer finds them.
    listenOnLocalAdr(&MimRoute::onMsgRemoteNodeAdrAck, &MimRoute::onMsgListOfSubscriptions,
                     &MimRoute::onMsgListOfSubscriptionsUpdate, &MimRoute::onMsgSubscription,
                     &MimRoute::onMsgRequestSubscriptions);
    mPhase = Phase::Addressing;

    const std::shared_ptr announcement =
        MsgRemoteNodeAdr::make(mAddresses.remoteAdr->id(), mAddresses.localAdr->id(), mAddresses.localNodeAdr->id());
    mContext.log(1) << " sendMessage MsgRemoteNodeAdr(remoteAdr=" << announcement->remoteAdr
                    << ", localAdr=" << announcement->localAdr << ", hostNodeAdr=" << announcement->hostNodeAdr << ")";
    retransmitUntilAnswered(cc::concat("MsgRemoteNodeAdr publicCh=", kPublicMimChannel), kPublicMimChannel,
                            announcement);
}

void MimRoute::startAsFollower() {
    // Kept apart from mHandlers, which each usable announcement replaces, so that a master which
    // starts again is still heard.
    mAnnouncementHandler =
        listen(mContext.channels.allocChannel(kPublicMimChannel, "PublicMimChannel"), &MimRoute::onMsgRemoteNodeAdr);
    mContext.log(1) << " listen for MsgRemoteNodeAdr";
}

// A master's addresses come from its own private range, which is disjoint from ours.
bool MimRoute::isUsableAddress(std::uint32_t id) const {
    return id != kNoChannel && !kLocalChannels.contains(id) && !mContext.channels.privateRange().contains(id);
}

// Takes the master's addresses crosswise: with remoteAdr=7001 and localAdr=7000 in the message,
// and both usable, this end receives on 7001 and sends on 7000. The node address is checked only
// against the local channels. A repeated announcement goes through all of this again, whatever the
// phase.
void MimRoute::onMsgRemoteNodeAdr(const MsgRemoteNodeAdr& message) {
    const bool usable = isUsableAddress(message.remoteAdr) && isUsableAddress(message.localAdr) &&
                        !kLocalChannels.contains(message.hostNodeAdr);
    mContext.log(usable ? 1 : 5) << (usable ? " onMsgRemoteNodeAdr(remoteAdr="
                                            : " invalid onMsgRemoteNodeAdr(remoteAdr=")
                                 << message.remoteAdr << ", localAdr=" << message.localAdr
                                 << ", hostNodeAdr=" << message.hostNodeAdr << ")";
    if (!usable) {
        return;
    }

    const std::string owner = "MimRouteThickFollower(" + nodeId().str();
    mAddresses = {.localNodeAdr = mAddresses.localNodeAdr,
                  .localAdr = mContext.channels.allocChannel(message.remoteAdr, owner + ") localAdr"),
                  .remoteAdr = mContext.channels.allocChannel(message.localAdr, owner + ") remoteAdr"),
                  .remoteNodeAdr = mContext.channels.allocChannel(message.hostNodeAdr, "")};
    listenOnLocalAdr(&MimRoute::onMsgSetupMim, &MimRoute::onMsgListOfSubscriptions,
                     &MimRoute::onMsgListOfSubscriptionsUpdate, &MimRoute::onMsgListOfSubscriptionsAck,
                     &MimRoute::onMsgSubscription, &MimRoute::onMsgRequestSubscriptions);
    // Read before the phase changes, since only a route that was connected has to report that it
    // is establishing again.
    const bool wasConnected = mPhase == Phase::Connected;
    mPhase = Phase::Addressing;

    constexpr std::uint32_t kPoolSizeWanted = 0;
    mContext.log(2) << " sendMessage on ch=" << mAddresses.remoteAdr->id()
                    << ", MsgRemoteNodeAdrAck(remoteNodeAdr=" << mAddresses.localNodeAdr->id() << ")";
    sendToPeer(*MsgRemoteNodeAdrAck::make(mAddresses.localNodeAdr->id(), kPoolSizeWanted));
    awaitAnswer(" MsgSetupMim ch=");
    // Without the dead-man timer and the stream's error, a master that goes silent now is noticed only by the owner.
    if (wasConnected) {
        report(NodeConnectionState::ESTABLISHING);
    }
}

void MimRoute::onMsgRemoteNodeAdrAck(const MsgRemoteNodeAdrAck& message) {
    const bool usable = !kLocalChannels.contains(message.remoteNodeAdr);
    mContext.log(usable ? 1 : 5) << (usable ? " onMsgRemoteNodeAdrAck(remoteNodeAdr="
                                            : " invalid onMsgRemoteNodeAdrAck(remoteNodeAdr=")
                                 << message.remoteNodeAdr << ", privatePool(size=" << message.privatePoolSize << "))";
    if (!usable) {
        return;
    }
    mAddresses.remoteNodeAdr = mContext.channels.allocChannel(message.remoteNodeAdr, "");

    // Has to come before the setup is made, which carries the range and ids of the pool.
    const auto errorCode = assignPrivatePool(message.privatePoolSize);
    const auto& pool = mContext.manager.getPrivatePool(nodeId());
    const std::shared_ptr setup = MsgSetupMim::make(errorCode, pool.range, pool.ids, subscriptionsToAnnounce());
    mContext.log(1) << " sendMessage MsgSetupMim(privatePool(size=" << message.privatePoolSize
                    << "),errorCode=" << nameOf(errorCode) << ")";
    if (errorCode != MsgSetupMim::ErrorCode::Ok) {
        // Tells the follower the error code. It is sent once, without a retry, and before the
        // report, in which the owner may remove the route.
        sendToPeer(*setup);
        report(NodeConnectionState::POOL_BAD_ALLOC);
        return;
    }
    // Set before the setup is sent, because the follower's list completes the handshake only in
    // this phase.
    mPhase = Phase::Exchanging;
    const std::uint32_t channelId = mAddresses.remoteAdr->id();
    retransmitUntilAnswered(cc::concat("MsgSetupMim ch=", channelId), channelId, setup);
}

MsgSetupMim::ErrorCode MimRoute::assignPrivatePool(std::uint32_t size) {
    // std::length_error is a std::exception too, so its handler has to come first, or a size error
    // would be returned as PoolBadAlloc.
    try {
        mContext.manager.allocPrivatePool(nodeId(), size);
        return MsgSetupMim::ErrorCode::Ok;
    } catch (const std::length_error&) {
        return MsgSetupMim::ErrorCode::PoolSizeInvalid;
    } catch (const std::exception&) {
        return MsgSetupMim::ErrorCode::PoolBadAlloc;
    }
}

void MimRoute::onMsgSetupMim(const MsgSetupMim& message) {
    mContext.log(1) << " onMsgSetupMim(privatePool.size=" << message.privatePool.size()
                    << ", errorCode=" << nameOf(message.errorCode) << ")";
    // The first setup starts the count afresh. A repeated one is answered again, as the earlier
    // list may have been lost, but it leaves the count, so the limit still holds. Once connected,
    // a late copy is ignored, or it would replace the current subscriptions with old ones.
    if (mPhase == Phase::Addressing) {
        mRetryCount = 0;
    } else if (mPhase != Phase::Exchanging) {
        return;
    }
    if (message.errorCode != MsgSetupMim::ErrorCode::Ok) {
        report(NodeConnectionState::POOL_BAD_ALLOC);
        return;
    }
    mPhase = Phase::Exchanging;
    sendListOfSubscriptions();
    // The setup holds a whole list, so it replaces what was recorded. Unlike later lists it is not
    // relayed from here.
    mRemote.clear();
    mRemote.update(message.subscriptions, kNoChannel);
    awaitAnswer(" MsgListOfSubscriptionsAck ch=");
}

void MimRoute::onMsgListOfSubscriptionsAck(const MsgListOfSubscriptionsAck& /*message*/) {
    mContext.log(1) << " onMsgListOfSubscriptionsAck()";
    // The master also acknowledges the lists it gets once connected, and those acks must not enter
    // Connected again.
    if (mPhase == Phase::Exchanging) {
        enterConnected();
    }
}

// From here on every frame that is sent restarts the timer. Its expiry only gives the stream something to deliver:
// it is the stream that notices a peer which has gone.
void MimRoute::enterConnected() {
    // Ends the handshake's timer; the first frame sent after this starts it again with the new
    // step. With a timeout of 5000 ms, a route that sends nothing else asks for the peer's list
    // every 5 seconds, because the request itself restarts the timer.
    mTimer->stop();
    mOnExpiry = [this] { sendToPeer(MsgRequestSubscriptions()); };
    mPhase = Phase::Connected;
    report(NodeConnectionState::CONNECTED);
}

// The stored step owns the message, so the same one is sent at each expiry until the step is
// replaced, the timer is stopped or the count runs out.
void MimRoute::retransmitUntilAnswered(std::string what, std::uint32_t channelId, std::shared_ptr<IMessage> message) {
    sendMessage(channelId, message.get());
    mRetryCount = 0;
    startTimer([this, what = std::move(what), channelId, message = std::move(message)] {
        if (countTimeout(". timeout retransmitting ", what, " retransmission stopped")) {
            sendMessage(channelId, message.get());
            // Needed because sendMessage() restarts the timer only once connected.
            rearmTimer();
        }
    });
}

// One expiry only: it is the master's retransmission that starts the next wait.
void MimRoute::awaitAnswer(const char* opening) {
    // The count is not reset here, so waits that expire add up over repeated announcements.
    startTimer([this, what = cc::concat(opening, mAddresses.localAdr->id())] {
        countTimeout(". timeout transmitting ", what, "");
    });
}

// False, after a report of TIMEOUT, when this was one too many.
bool MimRoute::countTimeout(const char* activity, const std::string& what, const char* ending) {
    ++mRetryCount;
    // With transmissions=3 a retransmitted message goes out at the start and after the first and
    // second expiry; the third makes the count 3 and reports TIMEOUT.
    if (mSettings.transmissions != 0 && mRetryCount >= mSettings.transmissions) {
        mContext.log(5) << " " << mRetryCount << ". timeout on Node Id = " << nodeId() << ending;
        report(NodeConnectionState::TIMEOUT);
        return false;
    }
    // With no limit set, expiries 1 to 10 are logged, the tenth with the closing note, and later
    // ones pass silently.
    if (mRetryCount <= kMaxTimeoutWarnings) {
        mContext.log(4) << " " << mRetryCount << activity << what << " on Node Id=" << nodeId()
                        << ", remoteAdr=" << mAddresses.remoteAdr->id() << ", localAdr=" << mAddresses.localAdr->id()
                        << (mRetryCount == kMaxTimeoutWarnings ? ", last warning - logging stopped from hereon" : "");
    }
    return true;
}

}  // namespace cmb::mim
