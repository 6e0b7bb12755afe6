/*
 * Answers a request for a service's channel by shipping the prepared message to the reply channel
 * that the asker named; until the server is ready, requests are dropped without a reply.
 */
#include "cmb/mim/availability_server.h"

namespace cmb::mim {

void AvailabilityNegotiationServer::setReady() {
    mLogger->makeLine2() << "AvailabilityNegotiationServer::setReady() server: " << mName;
    mReady = true;
}

void AvailabilityNegotiationServer::answer(std::uint32_t replyChannelId, std::unique_ptr<IMessage> message) {
    if (!(mIsReady ? mIsReady() : mReady.load())) {
        return;
    }
    // `allocChannel` throws for a local id, and the contents of a request must not cause that.
    if (kLocalChannels.contains(replyChannelId)) {
        mLogger->makeLine5() << "Server " << mName << " got the local reply channel " << replyChannelId;
        return;
    }
    mMim.ship(mMim.allocChannel(replyChannelId, "AvailabilityNegotiationClient Reply Channel"), std::move(message));
}

}  // namespace cmb::mim
