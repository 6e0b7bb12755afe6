// Listening, the streams that no route has yet, and the checks of a request.
#include "cmb/mcs/host_delegation_follower.h"

#include <stdexcept>

#include "cc/text.h"
#include "cmb/async/guarded.h"
#include "cmb/hostinfra/diagnostics.h"

namespace cmb::mcs {
namespace {

using mimchannelservice::MsgPrivateRange;

constexpr std::uint16_t kNoFid = 0;
// On one line, so that the line in a log leads here.
constexpr const char* kUnexpectedMessage =
    "::onRead msg != MsgPrivateRange && msg != MsgModuleControlRequest && msg != MsgModuleControlResponse";

mim::ChannelPtr required(mim::ChannelPtr channel, const char* refusal) {
    if (!channel) {
        throw std::invalid_argument(refusal);
    }
    return channel;
}

}  // namespace

HostDelegationFollower::HostDelegationFollower(mim::IMim& mim, cc::syslog::ISyslog& syslog,
                                               std::shared_ptr<cc::syslog::ILogger> logger, const Uid& localNode,
                                               mim::ChannelPtr localNodeAdr, mim::ChannelPtr moduleControlServiceCh,
                                               std::unique_ptr<IMimRouteStreamFactory> streamFactory,
                                               std::map<Uid, cc::syslog::Level> nodeLogLevels, hsnwm::NodeRole role)
    : mMim(mim),
      mSyslog(syslog),
      mLogger(std::move(logger)),
      mLocalNode(localNode),
      mLocalNodeAdr(required(std::move(localNodeAdr), "HostDelegationFollower localNodeAdr must != nullptr")),
      mServiceCh(
          required(std::move(moduleControlServiceCh), "HostDelegationFollower moduleControlServiceCh must != nullptr")),
      mPublicCh(mim.allocChannel(kModuleControlChannel, "module control public ch")),
      mFidReplyCh(mim.allocChannel("host delegation follower fid reply ch")),
      mStreamFactory(std::move(streamFactory)),
      mNodeLogLevels(std::move(nodeLogLevels)),
      mRole(role),
      mPrivateRanges(mim, mLogger, localNode) {
    if (!mStreamFactory) {
        mLogger->makeLine2() << "Mim route creation towards remote nodes have been disabled";
    }
    mim::registerMessages<MsgPrivateRange, Request, Response>(mFactories);
    mMim.registerMessage<Response>();
    mSubscribers.push_back(mMim.registerAndListen<MsgPrivateRange>(
        mPublicCh, [this](const auto& range) { mPrivateRanges.onMsgPrivateRange(range); }));
    mSubscribers.push_back(mMim.registerAndListen<Request>(
        mPublicCh, [this](const auto& request) { onMsgModuleControlRequest(request); }));
    mSubscribers.push_back(mMim.registerAndListen<MsgRequestNodeTable>(
        mServiceCh, [this](const auto&) { ship(mServiceCh, MsgNodeTable::make(table().ids())); }));
}

void HostDelegationFollower::onNetworkServiceReady(const mim::ChannelPtr& networkServiceCh) {
    mLogger->makeLine1() << "onNetworkServiceReady(networkServiceCh=" << idOf(networkServiceCh) << ")";
    if (mNetworkServiceCh) {
        throw std::logic_error("class invariant violation onNetworkServiceReady may only be called once!");
    }
    mNetworkServiceCh = networkServiceCh;
    mSubscribers.push_back(
        mMim.listen<hsnwm::MsgLocalFids>(mFidReplyCh, [this](const auto& fids) { onMsgLocalFids(fids); }));
    auto request = hsnwm::MsgRequestLocalFids::make(mFidReplyCh->id());
    mLogger->makeLine1() << "ship(ch=" << idOf(networkServiceCh) << ", " << request->str() << ")";
    mMim.ship(networkServiceCh, std::move(request));
}

void HostDelegationFollower::onMsgLocalFids(const hsnwm::MsgLocalFids& message) {
    mLogger->makeLine1() << "onMsgLocalFids(" << message.str() << ")";
    const std::uint16_t first = message.fidRange.first;
    if (first == kNoFid) {
        mLogger->makeLine5() << "onMsgLocalFids: mimFid=" << first << " is Invalid!";
        return;
    }
    if (first == mSrcFid) {
        forgetHost();
    } else if (mSrcFid != kNoFid) {
        mLogger->makeLine4() << "onMsgLocalFids, srcFid have changed! to new srcFid=" << first
                             << " removing all mimroutes based on old srcFid= " << mSrcFid;
        forgetAllNodes();
    }
    mSrcFid = first;
    setupListenStream();
}

void HostDelegationFollower::forgetHost() {
    const Uid host = mFollowedNode.value_or(UID_ZERO);
    mLogger->makeLine2() << "onMsgLocalFids, srcFid=" << mSrcFid << " received again -> host(nodeId=" << host
                         << ") restart detected";
    if (!mFollowedNode) {
        return;
    }
    mLogger->makeLine4() << "onMsgLocalFids, removing route to hostNodeId=" << host;
    unfollow();
}

// The route's handle goes first, so that its last report does not reach this object.
void HostDelegationFollower::unfollow() {
    const Uid host = *std::exchange(mFollowedNode, std::nullopt);
    mHandshakeDeadline->stop();
    table().mHostNode = {};
    unregisterRoute(host);
    table().NodeMap.erase(host);
}

void HostDelegationFollower::forgetAllNodes() {
    table().mHostNode = {};
    mFollowedNode.reset();
    mHandshakeDeadline->stop();
    for (auto& nodes = table().NodeMap; !nodes.empty(); nodes.erase(nodes.begin())) {
        unregisterRoute(nodes.begin()->first);
    }
}

void HostDelegationFollower::setupListenStream() {
    if (!mListenEnabled) {
        return;
    }
    eraseStream(mLocalNode);
    mLogger->makeLine2() << "setupListenStream: Creating stream: srcFid=" << mSrcFid << ", dstFid=" << kNoFid;
    Stream stream = createStream(cc::concat("KermitStreamMim_Listening_", mSrcFid), mLocalNode, mSrcFid, kNoFid, false);
    if (!stream) {
        mLogger->makeLine5() << "setupListenStream: Could not create listening MIM stream to host node";
        return;
    }
    holdStream(mLocalNode, std::move(stream));
    mReady = true;
}

// A node-A attempt takes the listening stream's place. Unless this node follows a host, it is the only way in, so
// every attempt or master route that ends must bring it back, or no host could reach the node again.
void HostDelegationFollower::listenUnlessFollowing() {
    const bool follows = mFollowedNode && table().mHostNode.second.state != mim::NodeConnectionState::DISCONNECTED;
    if (mReady && !follows && !mStreams.contains(mLocalNode)) {
        setupListenStream();
    }
}

// Node B cannot answer, or its answer cannot be used: nothing is left of the attempt.
void HostDelegationFollower::endAttempt(const Uid& peer) {
    eraseStream(peer);
    if (const auto entry = table().NodeMap.find(peer); entry != table().NodeMap.end() && !entry->second.routeHandle) {
        table().NodeMap.erase(entry);
    }
    listenUnlessFollowing();
}

// Empty on failure.
HostDelegationFollower::Stream HostDelegationFollower::createStream(const std::string& name, const Uid& peer,
                                                                    std::uint16_t srcFid, std::uint16_t dstFid,
                                                                    bool l3Connect) {
    try {
        const auto logger = mSyslog.getLogger(name);
        if (const auto level = mNodeLogLevels.find(peer); level != mNodeLogLevels.end()) {
            logger->setLevel(level->second);
        }
        return mStreamFactory ? mStreamFactory->createKermitStream(name, srcFid, dstFid, logger, l3Connect) : nullptr;
    } catch (const std::exception& error) {
        hostinfra::logException(*mLogger, cc::syslog::kLevelError, error);
        return nullptr;
    }
}

HostDelegationFollower::Stream HostDelegationFollower::createRouteStream(const char* creating, const Uid& peer,
                                                                         std::uint16_t srcFid, std::uint16_t dstFid,
                                                                         bool l3Connect) {
    mLogger->makeLine2() << creating << srcFid << ", dstFid=" << dstFid;
    Stream stream = createStream(cc::concat("KermitStreamMim_", dstFid), peer, srcFid, dstFid, l3Connect);
    if (!stream) {
        mLogger->makeLine5() << "onMsgModuleControlRequest: Could not create MIM stream to nodeId=" << peer;
    }
    return stream;
}

void HostDelegationFollower::holdStream(const Uid& node, Stream stream) {
    auto onFailure = stream->exceptNotifier().setListener([this, node] { onExcept(node); });
    auto onArrival = stream->readNotifier().setListener([this, node] { onRead(node); });
    stream->readNotifier().request();
    stream->exceptNotifier().request();
    mStreams[node] = {std::move(stream), std::move(onFailure), std::move(onArrival)};
}

// The stream's own listeners may call this: they run from the queue, not from inside the stream.
HostDelegationFollower::Stream HostDelegationFollower::releaseStream(const Uid& node) {
    auto entry = mStreams.extract(node);
    if (entry.empty()) {
        return nullptr;
    }
    mMim.unsubscribe(std::move(entry.mapped().readSubscription));
    mMim.unsubscribe(std::move(entry.mapped().exceptSubscription));
    return std::move(entry.mapped().stream);
}

// A handler may destroy the stream or give it away, so nothing is done with it after the dispatch.
void HostDelegationFollower::onRead(const Uid& node) {
    streams::IAsyncPDUStream& stream = *mStreams.at(node).stream;
    try {
        mFrame.clear();
        stream.read(mFrame);
        stream.readNotifier().request();
        if (!mFrame.empty()) {
            dispatchFrame();
        }
    } catch (const std::exception& error) {
        mLogger->makeLine5() << "onRead catch: parseOk = false, std::exception: " << error.what();
    } catch (...) {
        mLogger->makeLine5() << "onRead catch: parseOk = false, NOT std::exception";
    }
}

void HostDelegationFollower::dispatchFrame() {
    serialize::InputArchiveBin archive(mFrame);
    const auto header = archive.read<mim::FrameHeader>();
    mLogger->makeLine1() << "onRead MiM msg on ch=" << header.channelId << " msgId=" << header.messageId;
    std::unique_ptr<mim::IMessage> message;
    if (header.messageId != mim::FrameHeader::kNoMessage) {
        message = mFactories.create(header.messageId);
        archive >> *message;
    }

    try {
        if (const auto* range = dynamic_cast<const MsgPrivateRange*>(message.get())) {
            mPrivateRanges.onMsgPrivateRange(*range);
        } else if (const auto* request = dynamic_cast<const Request*>(message.get())) {
            onMsgModuleControlRequest(*request);
        } else if (const auto* response = dynamic_cast<const Response*>(message.get()); response && mReplyCh) {
            onMsgModuleControlResponse(*response);
        } else if (mReplyCh) {
            mLogger->makeLine5() << kUnexpectedMessage;
        }
    } catch (const std::exception& error) {
        mLogger->makeLine5() << "onRead UNHANDLED EXCEPTION in callback(" << (message ? message->str() : "void")
                             << "): '" << error.what() << "'";
        throw;
    }
}

void HostDelegationFollower::onExcept(const Uid& node) {
    mLogger->makeLine5() << "onExcept failed to deliver message to node: " << node;
    // The listening stream sends nothing of its own, so only a peer can have made it fail.
    if (node == mLocalNode) {
        eraseStream(node);
        setupListenStream();
        return;
    }
    endAttempt(node);
}

bool HostDelegationFollower::write(streams::IAsyncPDUStream& stream, std::uint32_t channelId,
                                   const mim::IMessage& message) {
    mim::encodeFrame(mFrame, channelId, &message);
    stream.write(mFrame);
    return mFrame.empty();
}

bool HostDelegationFollower::isKermit(nms::McModuleId module) {
    return module == nms::McModuleId::Kermit || module == nms::McModuleId::ExternalKermit;
}

void HostDelegationFollower::onMsgModuleControlRequest(const Request& request) {
    if (!isKermit(request.MId) || !isAcceptable(request)) {
        return;
    }
    if (request.NodeIdA == mLocalNode) {
        connectAsNodeA(request);
    } else if (request.NodeIdB == mLocalNode) {
        connectAsNodeB(request);
    }
}

bool HostDelegationFollower::isAcceptable(const Request& request) const {
    if (request.FidA == kNoFid || request.FidB == kNoFid) {
        mLogger->makeLine5() << "onMsgModuleControlRequest: fidA=" << request.FidA << " or fidB=" << request.FidB
                             << " is Invalid!";
    } else if (request.PRCh == mim::kNoChannel || mim::kLocalChannels.contains(request.PRCh)) {
        mLogger->makeLine5() << "onMsgModuleControlRequest: responseChannel=" << request.PRCh << " is Invalid!";
    } else if (mPrivateRanges.isAboutToRestart()) {
        mLogger->makeLine4() << "onMsgModuleControlRequest: destination is about to restart ignoring: "
                             << request.str();
    } else if (!mPrivateRanges.find(request.NodeIdB)) {
        mLogger->makeLine5() << "onMsgModuleControlRequest: lost or invalid MsgPrivateRange ignoring: "
                             << request.str();
    } else {
        return true;
    }
    return false;
}

void HostDelegationFollower::unregisterRoute(const Uid& node) {
    mListenEnabled = false;
    const auto enableAgain = gsl::finally([this] { mListenEnabled = true; });
    mMim.unregisterMimRoute(node);
}

void HostDelegationFollower::replaceRoute(const Uid& node, const char* erasing) {
    unregisterRoute(node);
    if (table().NodeMap.erase(node) != 0) {
        mLogger->makeLine4() << "onMsgModuleControlRequest(nodeId=" << node << erasing;
    }
}

void HostDelegationFollower::publish(const MsgNodeConnectionStatus& status) {
    if (onNodeStatus) {
        onNodeStatus(status);
    }
    ship(mServiceCh, std::make_unique<MsgNodeConnectionStatus>(status));
}

// Routes report from their timers, where the exception of a full queue would restart the board.
void HostDelegationFollower::ship(const mim::ChannelPtr& channel, std::unique_ptr<mim::IMessage> message) {
    async::runGuarded(*mLogger, "ship failed: ", [&] { mMim.ship(channel, std::move(message)); });
}

NodeTable& HostDelegationFollower::table() const {
    if (mTable == nullptr) {
        throw std::invalid_argument("nodeTable has not been initialized!, call setNodeTable");
    }
    return *mTable;
}

}  // namespace cmb::mcs
