// Builds the routes that a host asks for (docs/module-control.md). For the reactor thread only.
//
// As node A it opens a stream to B, passes the request on, and becomes the route's master when B answers. As node B it
// exchanges its listening stream for one to A, answers, and follows. A request that is refused gets no answer.
#pragma once

#include <chrono>
#include <vector>

#include "cmb/async/async_timer.h"
#include "cmb/hsnwm/messages.h"
#include "cmb/mcs/module_control_messages.h"
#include "cmb/mcs/node_table.h"
#include "cmb/mcs/private_ranges.h"
#include "cmb/mcs/route_stream_factory.h"
#include "cmb/mim/route/frame.h"

namespace cmb::mcs {

constexpr std::uint32_t kModuleControlChannel = 119;

class HostDelegationFollower {
public:
    // The peers that it connects to as node A, or waits for. Each has a stream and then a route, and the requests that
    // add them come from the bus, so they must not be able to use up the heap.
    static constexpr std::size_t kMaxPeers = 64;
    // As node B it gives up its listening stream for a route that only the host can finish. A master that is still
    // trying has connected by then: it sends each of its two handshake messages at most three times, 10 s apart.
    static constexpr std::chrono::seconds kHandshakeDeadline{60};

    // Throws std::invalid_argument for an empty channel. `nodeLogLevels` are for the loggers of the nodes' streams.
    HostDelegationFollower(mim::IMim& mim, cc::syslog::ISyslog& syslog, std::shared_ptr<cc::syslog::ILogger> logger,
                           const Uid& localNode, mim::ChannelPtr localNodeAdr, mim::ChannelPtr moduleControlServiceCh,
                           std::unique_ptr<IMimRouteStreamFactory> streamFactory,
                           std::map<Uid, cc::syslog::Level> nodeLogLevels, hsnwm::NodeRole role);

    // Must come before the first message. The table outlives this object.
    void setNodeTable(NodeTable& table) { mTable = &table; }

    // Asks for this node's function ids, and listens once they have come. A second call throws std::logic_error.
    void onNetworkServiceReady(const mim::ChannelPtr& networkServiceCh);

    // Whether it has ever listened.
    [[nodiscard]] bool isReady() const { return mReady; }

    // Called with every status message before it is shipped.
    std::function<void(const MsgNodeConnectionStatus&)> onNodeStatus;
    std::function<void(const MsgHostConnectionStatus&)> onHostStatus;

private:
    using Request = nms::MsgModuleControlRequest;
    using Response = nms::MsgModuleControlResponse;
    using Stream = std::unique_ptr<streams::IAsyncPDUStream>;

    // A stream that no route has taken over yet.
    struct StreamEntry {
        Stream stream;
        std::unique_ptr<mim::ISubscriber> exceptSubscription;
        std::unique_ptr<mim::ISubscriber> readSubscription;
    };

    static bool isKermit(nms::McModuleId module);

    void onMsgLocalFids(const hsnwm::MsgLocalFids& message);
    void forgetHost();
    void unfollow();
    void forgetAllNodes();
    void setupListenStream();
    void listenUnlessFollowing();
    void endAttempt(const Uid& peer);

    Stream createStream(const std::string& name, const Uid& peer, std::uint16_t srcFid, std::uint16_t dstFid,
                        bool l3Connect);
    // `creating` is the start of its line, up to the source FID.
    Stream createRouteStream(const char* creating, const Uid& peer, std::uint16_t srcFid, std::uint16_t dstFid,
                             bool l3Connect);
    void holdStream(const Uid& node, Stream stream);
    Stream releaseStream(const Uid& node);
    void eraseStream(const Uid& node) { releaseStream(node); }
    void onRead(const Uid& node);
    void dispatchFrame();
    void onExcept(const Uid& node);
    bool write(streams::IAsyncPDUStream& stream, std::uint32_t channelId, const mim::IMessage& message);

    void onMsgModuleControlRequest(const Request& request);
    [[nodiscard]] bool isAcceptable(const Request& request) const;
    void unregisterRoute(const Uid& node);
    // `erasing` is the end of the line that says that a route was replaced.
    void replaceRoute(const Uid& node, const char* erasing);

    void connectAsNodeA(const Request& request);
    void onMsgModuleControlResponse(const Response& response);
    void connectionStatusMaster(const Uid& node, const mim::ChannelPtr& hostNodeAdr,
                                const mim::ChannelPtr& localNodeAdr, mim::NodeConnectionState state);

    void connectAsNodeB(const Request& request);
    void onHandshakeOverdue();
    void connectionStatusFollower(const Uid& node, const mim::ChannelPtr& hostNodeAdr,
                                  const mim::ChannelPtr& localNodeAdr, mim::NodeConnectionState state);

    void publish(const MsgNodeConnectionStatus& status);
    void ship(const mim::ChannelPtr& channel, std::unique_ptr<mim::IMessage> message);
    // Throws std::invalid_argument without a table.
    [[nodiscard]] NodeTable& table() const;

    mim::IMim& mMim;
    cc::syslog::ISyslog& mSyslog;
    std::shared_ptr<cc::syslog::ILogger> mLogger;
    Uid mLocalNode;
    mim::ChannelPtr mLocalNodeAdr;
    mim::ChannelPtr mServiceCh;
    mim::ChannelPtr mPublicCh;
    mim::ChannelPtr mFidReplyCh;
    // That of the latest request handled as node A.
    mim::ChannelPtr mReplyCh;
    mim::ChannelPtr mNetworkServiceCh;
    std::unique_ptr<IMimRouteStreamFactory> mStreamFactory;
    std::map<Uid, cc::syslog::Level> mNodeLogLevels;
    hsnwm::NodeRole mRole;

    bool mReady = false;
    // False while a route is being removed on purpose, whose last report must not bring the listening stream back.
    bool mListenEnabled = true;
    std::uint16_t mSrcFid = 0;
    // Node A of the latest request handled as node B.
    std::optional<Uid> mFollowedNode;
    async::AsyncTimerProvider mTimers{mMim};
    std::unique_ptr<async::IAsyncTimer> mHandshakeDeadline =
        mTimers.create("HDFollower handshake", [this] { onHandshakeOverdue(); });
    ByteRing mFrame = makeByteRing(mim::kMaxFrameSize);
    NodeTable* mTable = nullptr;
    // By peer; the listening stream is under this node's Uid.
    std::map<Uid, StreamEntry> mStreams;
    PrivateRanges mPrivateRanges;
    mim::FactoryRegistry mFactories;
    std::vector<std::unique_ptr<mim::ISubscriber>> mSubscribers;
};

}  // namespace cmb::mcs
