/*
 * Joins nodes through a bus that carries the bytes of their Kermit streams, and checks how module
 * control builds, refuses and gives up routes between them. A test plays network management: it
 * tells a node a private range and then a connect request, and the service gets its stream from
 * the bus through a factory. What a stream writes reaches the open stream with the matching
 * function id. Results are read from the node table, the log and the bus. The services work on the
 * reactor, so a test waits after each step before it reads them.
 */
#include <list>

#include "cmb/mcs/module_control_service.h"
#include "tests/support/kermit_end.h"
#include "tests/unit/cmb/matchers.h"

namespace cmb::mcs {
namespace {

using mimchannelservice::MsgPrivateRange;
using nms::McModuleId;
using State = mim::NodeConnectionState;

constexpr mim::MimChannelRange kRangeA{10000000, 10010000};
constexpr mim::MimChannelRange kRangeB{10010000, 10020000};
constexpr std::uint32_t kReplyChannel = 300;
constexpr std::uint16_t kFidA = 201;
constexpr std::uint16_t kFidB = 401;

// Takes what a stream writes to the oldest open stream with the destination's function id.
class Bus {
public:
    // The two wires of one stream with its function ids. A dstFid of 0 marks a stream that listens
    // and has not yet heard from anyone.
    struct Port : test::KermitWires {
        std::uint16_t srcFid = 0;
        std::uint16_t dstFid = 0;
    };

    std::unique_ptr<streams::IAsyncPDUStream> open(test::MimNode& node, std::uint16_t srcFid, std::uint16_t dstFid) {
        const std::lock_guard lock(mMutex);
        // The callbacks below keep the address of the port. A list never moves its elements and
        // none is erased here, so the address holds as long as the bus does. Ports of closed
        // streams stay in the list, and find() passes over them.
        Port& port = mPorts.emplace_back();
        port.srcFid = srcFid;
        port.dstFid = dstFid;
        // The wires cross: what one side writes on tx arrives at the other's rx, and the answers
        // that it writes on rx go back to the other's tx.
        port.tx.onWritten = [this, &port](const cc::Bytes& chunk) { carry(port, &Port::rx, chunk); };
        port.rx.onWritten = [this, &port](const cc::Bytes& chunk) { carry(port, &Port::tx, chunk); };
        return port.open(node, 320);
    }

    bool isListening(std::uint16_t fid) {
        const std::lock_guard lock(mMutex);
        // A port that has received a chunk no longer counts as listening, since carry() has filled
        // in its dstFid by then.
        const Port* port = find(fid);
        return port != nullptr && port->dstFid == 0;
    }

    std::atomic<bool> cut{false};

private:
    // The caller holds mMutex. Ports stand in the order of their opening, so the oldest open one
    // wins when several share a function id. Null means that nobody would receive.
    Port* find(std::uint16_t fid) {
        const auto found =
            std::ranges::find_if(mPorts, [&](Port& port) { return port.srcFid == fid && port.rx.isOpen(); });
        return found == mPorts.end() ? nullptr : &*found;
    }

    void carry(const Port& from, test::PduWire Port::*wire, const cc::Bytes& chunk) {
        const std::lock_guard lock(mMutex);
        if (Port* to = find(from.dstFid); to != nullptr && !cut) {
            // A listening stream learns here whom to answer. When A opens 201 to 401, B's port is
            // 401 to 0; A's first chunk makes it 401 to 201, and B's answer then finds A's port.
            // With no open port or with the bus cut, the chunk is lost and the writer is not told.
            to->dstFid = from.srcFid;
            (to->*wire).send(chunk);
        }
    }

    hostinfra::Mutex mMutex{"Bus"};
    std::list<Port> mPorts;
};

// What the service tells whoever commissions nodes. It is called on the reactor, and read when all has settled.
struct Commissioning final : nms::commission::INodeCommissionLocal {
    void nodeDetected(const Uid& node, std::uint8_t flag) override {
        calls.push_back(cc::concat("detected ", node, " ", static_cast<int>(flag)));
    }
    void nodeLost(const Uid& node) override { calls.push_back(cc::concat("lost ", node)); }
    void hostConnected(const MsgHostConnectionStatus& status) override {
        calls.push_back(cc::concat("host ", status.localNodeId));
    }
    void networkServiceReady(const mim::ChannelPtr& /*networkServiceCh*/) override { calls.emplace_back("network"); }

    std::vector<std::string> calls;
};

// Module control, with the test in the place of network management.
struct Node : test::MimNode {
    struct Streams final : IMimRouteStreamFactory {
        Streams(Bus& wires, Node& owner) : bus(wires), node(owner) {}

        std::unique_ptr<streams::IAsyncPDUStream> createKermitStream(const std::string& /*name*/, std::uint16_t srcFid,
                                                                     std::uint16_t dstFid,
                                                                     std::shared_ptr<cc::syslog::ILogger> /*logger*/,
                                                                     bool /*l3Connect*/) override {
            // Only streams to a given peer fail. A listening one, with dstFid 0, is still made, so
            // a node that cannot connect can go on listening.
            return dstFid != 0 && node.failsToConnect ? nullptr : bus.open(node, srcFid, dstFid);
        }

        Bus& bus;
        Node& node;
    };

    // The raw pointer is taken while commission still owns the object, as the initialisers run
    // before the body moves it on to the service. It is null for a node made without one, so a
    // test may follow commissioning only on a node that was given one.
    Node(Bus& bus, const Uid& id, mim::MimChannelRange range, std::uint16_t fid,
         std::unique_ptr<Commissioning> commission = nullptr)
        : MimNode({.privateRange = range, .uid = id}), commissioning(commission.get()) {
        onReactor([&] {
            // The listeners are in place before the service is made. It asks for its function ids
            // through address, and without the reply channel that is kept here grant() would have
            // nowhere to send them.
            subscribers.push_back(mim().listen<hsnwm::MsgRequestLocalFids>(
                address, [this](const auto& request) { fidChannel = mim().allocChannel(request.replyCh, ""); }));
            subscribers.push_back(
                mim().listen<MsgNodeTable>(serviceCh, [this](const auto& message) { latest = message; }));
            service = std::make_unique<ModuleControlService>(
                mim(), id, logger(), serviceCh, address, timers(),
                std::make_unique<HostDelegationFollower>(mim(), log().syslog(), logger(), id, address, serviceCh,
                                                         std::make_unique<Streams>(bus, *this),
                                                         std::map<Uid, cc::syslog::Level>(), hsnwm::NodeRole::Master),
                std::move(commission), "mcs");
        });
        // Leaves time for the service's request to arrive and set fidChannel, which grant() needs.
        threadSleep(100);
        grant(fid);
    }

    // The handlers capture this and write to members, so mim is stopped before any member is
    // destroyed.
    ~Node() { mim().stop(); }

    // Hands the node a range of just one function id. A repeated grant makes a connected node drop
    // its route and listen afresh, even when the id is the same as before.
    void grant(std::uint16_t fid) {
        onReactor([&] { mim().ship(fidChannel, hsnwm::MsgLocalFids::make(hsnwm::FidRange{fid, fid})); });
        test::settle();
    }

    void tell(std::unique_ptr<mim::IMessage> message) {
        mim().ship(mim().allocChannel(kModuleControlChannel, ""), std::move(message));
        threadSleep(10);
    }

    MsgNodeTable::NodeTable table() {
        // The reply comes in through the listener that fills latest, so latest is current only
        // after the wait.
        mim().ship(serviceCh, MsgRequestNodeTable::make());
        test::settle();
        return latest.mNodeTable;
    }

    Commissioning* commissioning;
    mim::ChannelPtr address = mim().allocChannel("address");
    mim::ChannelPtr serviceCh = mim().allocChannel("service");
    mim::ChannelPtr fidChannel;
    // Set by the test's thread and read on the reactor, hence atomic.
    std::atomic<bool> failsToConnect{false};
    MsgNodeTable latest;
    // Its initialiser reads address, which must therefore stay declared above it: members are
    // initialised in the order of their declaration.
    mim::AvailabilityNegotiationServer network{"network",
                                               mim(),
                                               logger(),
                                               address->id(),
                                               address->id(),
                                               hsnwm::MsgNetworkServiceRequest(),
                                               hsnwm::MsgNetworkServiceChannel(),
                                               [] { return true; }};
    std::vector<std::unique_ptr<mim::ISubscriber>> subscribers;
    std::unique_ptr<ModuleControlService> service;
};

class ModuleControl : public testing::Test {
protected:
    std::unique_ptr<nms::MsgModuleControlRequest> request(const Node& master, std::uint16_t fidA = kFidA) {
        return nms::MsgModuleControlRequest::make(7, nms::McFunctionCode::Request, McModuleId::Kermit,
                                                  nms::McState::Connect, master.uid(), fidA, b.uid(), kFidB, 0,
                                                  kReplyChannel);
    }

    void connect(Node& master, std::uint16_t fidA = kFidA) {
        // The range has to come first: a node that lacks it refuses the request and logs "lost or
        // invalid MsgPrivateRange".
        master.tell(MsgPrivateRange::make(b.uid(), kRangeB));
        master.tell(request(master, fidA));
    }

    void expectConnectedTo(Node& master) {
        // Both nodes must agree. The master's entry for B, with the master's address before B's,
        // has to equal the host entry that B holds, and B may know no node except this master.
        EXPECT_EQ(master.table().NodeMap[b.uid()].str(),
                  (MsgNodeTable::NodeData{master.address->id(), b.address->id(), State::CONNECTED}.str()));
        const auto table = b.table();
        EXPECT_EQ(table.mHostNode.second.str(), master.table().NodeMap[b.uid()].str());
        EXPECT_THAT(table.NodeMap, testing::ElementsAre(testing::Key(master.uid())));
    }

    // Declared before the nodes and so destroyed after them, since their streams write through it
    // to the end.
    Bus bus;
    Node a{bus, {1, 1}, kRangeA, kFidA};
    Node b{bus, {2, 2}, kRangeB, kFidB};
};

TEST_F(ModuleControl, BuildsARouteThatCarriesMessagesAndAnswersTheRequester) {
    std::string response;
    std::uint32_t received = 0;
    const auto requester = a.mim().listen<nms::MsgModuleControlResponse>(
        a.mim().allocChannel(kReplyChannel, ""), [&](const auto& message) { response = message.str(); });
    const auto listener = b.mim().registerAndListen<mim::UintMessage>(
        b.mim().allocChannel(301, ""), [&](const auto& message) { received = message.value; });
    connect(a);
    expectConnectedTo(a);
    a.mim().ship(a.mim().allocChannel(301, ""), mim::UintMessage::make(42));
    test::settle();
    EXPECT_EQ(received, 42);
    // Seq 7 is the number that request() puts in, and the sender is B, whose uid is {2, 2}.
    EXPECT_EQ(response,
              "MsgModuleControlResponse(Seq=7, FC=Response, MId=Kermit, State=Connect, Reason=Request accepted "
              "successfully, SenderId=000000020000000000000002)");
}

TEST_F(ModuleControl, ListensAgainWhenTheHostHasVanishedOrRestartedOrTheFidHasChanged) {
    connect(a);
    b.grant(kFidB);
    EXPECT_TRUE(bus.isListening(kFidB));
    EXPECT_THAT(b.table().NodeMap, testing::IsEmpty());

    connect(a);
    expectConnectedTo(a);
    bus.cut = true;
    // B needs something to send: with the bus cut this message finds no acknowledgement, and six
    // seconds leave room for the repeats before the route is given up.
    b.mim().ship(b.mim().allocChannel(a.address->id(), ""), mim::UintMessage::make(1));
    threadSleep(6000);
    EXPECT_TRUE(bus.isListening(kFidB));

    bus.cut = false;
    Node next(bus, {3, 3}, {10020000, 10030000}, 202);
    connect(next, 202);
    EXPECT_EQ(b.table().mHostNode.second.state, State::CONNECTED);
    b.grant(kFidB + 1);
    EXPECT_TRUE(bus.isListening(kFidB + 1));
    EXPECT_THAT(b.table().NodeMap, testing::IsEmpty());
}

TEST_F(ModuleControl, LetsANewHostTakeOverTheFidOfOneThatIsStillConnected) {
    connect(a);
    bus.cut = true;
    // A moves to function id 206 while the bus is cut, so B hears nothing of it and still holds
    // its route to 201 when the next host appears with that very id.
    a.grant(kFidA + 5);
    bus.cut = false;
    Node next(bus, {3, 3}, {10020000, 10030000}, kFidA);
    connect(next);
    threadSleep(1000);
    expectConnectedTo(next);
}

TEST_F(ModuleControl, KeepsListeningAfterRequestsThatItRefusesOrFailsAt) {
    using Request = nms::MsgModuleControlRequest;
    b.tell(request(a));
    EXPECT_THAT(b.log().takeLines(), test::hasLine("lost or invalid MsgPrivateRange"));
    b.tell(MsgPrivateRange::make(b.uid(), kRangeB));
    // Each entry but the last spoils one field of a good request. The last leaves the request
    // alone and makes the stream fail instead; it stands at the end because failsToConnect stays
    // set until the loop is over.
    for (const auto& spoil : std::vector<std::function<void(Request&)>>{
             [](Request& bad) { bad.MId = McModuleId::T2T; }, [](Request& bad) { bad.FidA = 0; },
             [](Request& bad) { bad.FidB = 0; }, [](Request& bad) { bad.PRCh = 0; },
             [](Request& bad) { bad.PRCh = mim::kLocalChannels.first; },
             [](Request& bad) { bad.NodeIdB = UID_ALL_ONES; }, [&](Request&) { b.failsToConnect = true; }}) {
        auto bad = request(a);
        spoil(*bad);
        b.tell(std::move(bad));
        EXPECT_TRUE(bus.isListening(kFidB));
    }
    b.failsToConnect = false;
    connect(a);
    expectConnectedTo(a);
}

TEST_F(ModuleControl, ListensAgainWhenWhatItDidAsNodeAEndsWithoutARoute) {
    // B takes the part of node A in this request, the side that opens the stream, and the peer is
    // node B.
    const auto askBToConnectTo = [&](const Uid& peer, std::uint16_t fid) {
        b.tell(nms::MsgModuleControlRequest::make(3, nms::McFunctionCode::Request, McModuleId::Kermit,
                                                  nms::McState::Connect, b.uid(), kFidB, peer, fid, 0, kReplyChannel));
    };
    const Uid silent{9, 9};
    // The silent peer needs a range too, although no such node exists. Without one the request
    // would be refused at once and would not end in the way that the case is named for.
    b.tell(MsgPrivateRange::make(silent, mim::MimChannelRange{20000000, 20001000}));
    b.tell(MsgPrivateRange::make(a.uid(), kRangeA));
    const std::vector<std::pair<std::string, std::function<void()>>> endings{
        {"a node B that never answers", [&] { askBToConnectTo(silent, 700); }},
        {"a stream that cannot be made",
         [&] {
             b.failsToConnect = true;
             askBToConnectTo(silent, 700);
             b.failsToConnect = false;
         }},
        {"a route that is lost", [&] {
             askBToConnectTo(a.uid(), kFidA);
             ASSERT_EQ(a.table().mHostNode.second.state, State::CONNECTED);
             bus.cut = true;
             b.mim().ship(b.mim().allocChannel(a.address->id(), ""), mim::UintMessage::make(1));
             threadSleep(6000);
             bus.cut = false;
         }}};
    for (const auto& [ending, end] : endings) {
        end();
        threadSleep(6000);
        EXPECT_TRUE(bus.isListening(kFidB)) << ending;
    }
    connect(a);
    expectConnectedTo(a);
}

TEST_F(ModuleControl, ListensAgainWhenAHostThatItAnsweredLeavesTheHandshakeUnfinished) {
    constexpr std::uint16_t kHostFid = 250;
    // A host sends each step of the handshake only when the node has answered the one before, and so does this one:
    // it waits until the node has handled each frame. Of two frames that reach the route in one read, the second is
    // dispatched before the subscriptions that the first one's handler makes take effect, and reaches nobody.
    const auto send = [&](streams::IAsyncPDUStream& stream, std::uint32_t channel, const mim::IMessage& message) {
        a.onReactor([&] {
            ByteRing frame = makeByteRing(mim::kMaxFrameSize);
            mim::encodeFrame(frame, channel, &message);
            stream.write(frame);
        });
        test::settle();
    };
    // This number and the next lie in A's private range, 10000000 to 10010000. The setup and the
    // acknowledgement are sent on kToB, so the announcement that names it has to go first.
    constexpr std::uint32_t kToB = 10000100;
    const auto announcement = mim::MsgRemoteNodeAdr::make(kToB, 10000101, a.address->id());
    const auto setup = mim::MsgSetupMim::make(mim::MsgSetupMim::ErrorCode::Ok, mim::MimChannelRange(),
                                              std::vector<std::uint32_t>(), mim::Subscriptions());
    const auto acknowledgement = mim::MsgListOfSubscriptionsAck::make();
    // The host's part of the handshake, and the announcement with which a master starts it again.
    const std::vector<std::pair<std::uint32_t, const mim::IMessage*>> handshake{
        {111, announcement.get()}, {kToB, setup.get()}, {kToB, acknowledgement.get()}, {111, announcement.get()}};
    // Straight to B's listening stream, as a host's own end is; it answers nothing after the request. Sent whole, the
    // handshake connects the route and then takes it back to its start, where it waits once and sends nothing.
    for (const std::size_t sent : {0U, 1U, 4U}) {
        std::unique_ptr<streams::IAsyncPDUStream> host;
        a.onReactor([&] { host = bus.open(a, kHostFid, kFidB); });
        send(*host, kModuleControlChannel, *MsgPrivateRange::make(b.uid(), kRangeB));
        send(*host, kModuleControlChannel, *request(a, kHostFid));
        // Until B has its stream to the host, which takes the host's frames from then on.
        threadSleep(1000);
        // Shows that B has taken the request. Otherwise the check for listening further down would
        // pass without B having given anything up.
        ASSERT_EQ(b.table().mHostNode.first, b.uid());
        for (std::size_t i = 0; i < sent; ++i) {
            send(*host, handshake[i].first, *handshake[i].second);
            // Only the round of four steps gets here. Index 2 is the acknowledgement, which
            // completes the handshake, so the check proves that the fourth step meets a connected
            // route.
            if (i == 2) {
                threadSleep(1000);
                ASSERT_EQ(b.table().mHostNode.second.state, State::CONNECTED);
            }
        }
        threadSleep(std::chrono::milliseconds(HostDelegationFollower::kHandshakeDeadline).count() + 1000);
        EXPECT_TRUE(bus.isListening(kFidB)) << sent;
        EXPECT_THAT(b.table().NodeMap, testing::IsEmpty());
        // The host's stream goes before the next round opens its own. The bus hands a chunk to the
        // oldest open port of a function id, so one left open would take B's answers from its
        // successor.
        a.onReactor([&] { host = nullptr; });
    }
    connect(a);
    expectConnectedTo(a);
}

TEST_F(ModuleControl, KeepsTheRouteOfAHostThatFinishedTheHandshakeBeyondTheDeadline) {
    connect(a);
    // The same wait that ends an unfinished handshake in the test above must leave a finished one
    // alone.
    threadSleep(std::chrono::milliseconds(HostDelegationFollower::kHandshakeDeadline).count() + 1000);
    expectConnectedTo(a);
    EXPECT_FALSE(bus.isListening(kFidB));
}

TEST_F(ModuleControl, HoldsNoMorePeersThanItCanAndForgetsThoseThatNeverAnswer) {
    // The bound is inclusive, so there is one request more than the node has room for, and that
    // one is refused. Each peer has its own uid, function ids and range. The ranges are 200 wide
    // and start 1000 apart, so i = 1 gets 20001000 to 20001200 and no two overlap.
    for (std::uint16_t i = 0; i <= HostDelegationFollower::kMaxPeers; ++i) {
        const Uid silent{100U + i, 0};
        a.tell(MsgPrivateRange::make(silent, mim::MimChannelRange{20000000U + 1000U * i, 20000200U + 1000U * i}));
        a.tell(nms::MsgModuleControlRequest::make(i, nms::McFunctionCode::Request, McModuleId::Kermit,
                                                  nms::McState::Connect, a.uid(), 250 + i, silent, 700 + i, 0,
                                                  kReplyChannel));
    }
    EXPECT_THAT(a.log().takeLines(), test::hasLine("no room for a route to another node"));
    EXPECT_EQ(a.table().NodeMap.size(), HostDelegationFollower::kMaxPeers);
    // None of these peers exists. After six seconds the table must be empty again, which frees the
    // places, and the route to B can then be built.
    threadSleep(6000);
    EXPECT_THAT(a.table().NodeMap, testing::IsEmpty());
    connect(a);
    expectConnectedTo(a);
}

TEST_F(ModuleControl, StoresOnlyARangeThatTheNodeCanBeReachedWith) {
    // In turn: a range only 100 wide, a reversed one, two that start too low, of which 9999999 is
    // just one below the start of kRangeA, and one that reaches the largest 32-bit value.
    for (const mim::MimChannelRange bad : {mim::MimChannelRange{20000000, 20000100},
                                           {20000000, 10000000},
                                           {1, 1000},
                                           {9999999, 10001000},
                                           {20000000, 0xFFFFFFFF}}) {
        b.tell(MsgPrivateRange::make(b.uid(), bad));
        EXPECT_THAT(b.log().takeLines(), test::hasLine("MimChannelService failed")) << bad.str();
        // The direct call throws where the message path only logs, and neither may replace the
        // range that the node already has.
        EXPECT_THROW(b.mim().setPrivateRange(bad), std::invalid_argument);
    }
    EXPECT_EQ(b.storedRange(), kRangeB);
    const mim::MimChannelRange good{20000000, 20010000};
    b.tell(MsgPrivateRange::make(b.uid(), good));
    EXPECT_EQ(b.storedRange(), good);
}

TEST_F(ModuleControl, TellsWhoeverCommissionsOfTheNodesThatComeAndGo) {
    Node master(bus, {5, 5}, {10030000, 10040000}, 203, std::make_unique<Commissioning>());
    Node follower(bus, {6, 6}, {10040000, 10050000}, 403, std::make_unique<Commissioning>());
    master.tell(MsgPrivateRange::make(follower.uid(), follower.storedRange()));
    master.tell(nms::MsgModuleControlRequest::make(1, nms::McFunctionCode::Request, McModuleId::Kermit,
                                                   nms::McState::Connect, master.uid(), 203, follower.uid(), 403, 0,
                                                   kReplyChannel));
    EXPECT_EQ(follower.table().mHostNode.second.state, State::CONNECTED);
    const auto commission = [](Node& node) {
        node.mim().ship(node.mim().allocChannel(124, ""), nms::commission::MsgCommissionCmd::make());
        test::settle();
    };
    commission(follower);
    for (int times = 0; times < 2; ++times) {
        commission(master);
    }
    // The flags 3, 4 and 5 let the calls be told apart. CONNECTED is passed on as detected with
    // its flag and TIMEOUT as lost, while the value 9 is neither and brings no call, so no 4 turns
    // up below.
    for (const auto& [state, flag] : {std::pair{State::CONNECTED, 3}, {State::EnumType{9}, 4}, {State::TIMEOUT, 5}}) {
        auto status = nms::MsgNonNetworkingNodeStatus::make(a.uid(), b.uid(), 0, state);
        status->flag = static_cast<std::uint8_t>(flag);
        master.mim().ship(master.serviceCh, std::move(status));
    }
    test::settle();
    // Neither hears of its host. The master's first commissioning command finds none, and makes it detect itself.
    EXPECT_THAT(master.commissioning->calls,
                testing::ElementsAre("network", "detected " + follower.uid().str() + " 0",
                                     "detected " + master.uid().str() + " 0", "detected " + a.uid().str() + " 3",
                                     "lost " + a.uid().str()));
    EXPECT_THAT(follower.commissioning->calls, testing::ElementsAre("network", "host " + follower.uid().str()));
}

TEST_F(ModuleControl, RepublishesTheStatusOfNodesOutsideTheBus) {
    Uid heard;
    const auto listener = b.mim().listen<nms::MsgNonNetworkingNodeStatus>(
        b.mim().allocChannel(128, ""), [&](const auto& status) { heard = status.nodeId; });
    // Shipped on the service's channel but listened for on channel 128, so it is heard only if the
    // service passes it on.
    b.mim().ship(b.serviceCh, nms::MsgNonNetworkingNodeStatus::make(a.uid(), UID_ZERO, 0, State::TIMEOUT));
    test::settle();
    EXPECT_EQ(heard, a.uid());
}

}  // namespace
}  // namespace cmb::mcs
