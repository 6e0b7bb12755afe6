/*
 * Exercises the routes that carry frames between nodes, in two ways. Some tests join the wires of
 * real nodes and look at what arrives in the inboxes; others have one real node and play its
 * peers, sending encoded frames and comparing those that come back. In the handshake the master
 * announces its addresses, the follower acknowledges, the master sends a setup with its
 * subscriptions, the follower sends its own list, and the master acknowledges that. Frames are
 * taken from a wire after the reactor has settled. Frame layouts and the sharing out of a full
 * announcement are also checked without a route.
 */
#include <numeric>

#include "cmb/mim/availability_server.h"
#include "tests/support/mim_node.h"
#include "tests/support/pdu_wire.h"
#include "tests/support/shell.h"
#include "tests/unit/cmb/matchers.h"

namespace cmb::mim {
namespace {

using test::frame;
using test::hasLine;
using test::PduWire;
using test::settle;
using testing::ElementsAre;
using testing::IsEmpty;
using Range = MimChannelRange;

struct Text : Message<Text> {
    static constexpr std::string_view kTypeName = "test::Text";
    static auto fields(auto& self) { return std::tie(self.text); }

    std::string text;
};

// No node registers it.
struct Stranger : Message<Stranger> {
    static constexpr std::string_view kTypeName = "test::Stranger";
    static auto fields(auto& /*self*/) { return std::tie(); }
};

Subscriptions subscriptions(std::vector<std::uint32_t> singles, std::vector<Range> ranges = {}) {
    Subscriptions result;
    result.singles = std::move(singles);
    result.ranges = std::move(ranges);
    return result;
}

FrameHeader headerOf(const cc::Bytes& pdu) {
    ByteRing ring = makeByteRing(pdu.size());
    ring.insert(ring.end(), pdu.begin(), pdu.end());
    return serialize::InputArchiveBin(ring).read<FrameHeader>();
}

// The caller has to know the message type: the header is read to move the archive on to the body,
// and the id in it is not compared with T.
template <typename T>
T decodedFrame(const cc::Bytes& pdu) {
    ByteRing ring = makeByteRing(pdu.size());
    ring.insert(ring.end(), pdu.begin(), pdu.end());
    serialize::InputArchiveBin archive(ring);
    archive.read<FrameHeader>();
    return archive.read<T>();
}

// A frame as docs/middleware-wire-format.md and docs/middleware-routes.md describe it, written out by hand in hex, with
// spaces between the fields for the reader. The route's own encoder plays no part in these.
std::string hexOf(std::string_view spaced) {
    std::string hex(spaced);
    std::erase(hex, ' ');
    return hex;
}

cc::Bytes wireBytes(std::string_view spaced) {
    const std::string hex = hexOf(spaced);
    cc::Bytes bytes;
    // The digits must pair up once the spaces are gone: 2c010000 becomes the bytes 2c 01 00 00,
    // which a u32 field reads as 300.
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

std::vector<std::string> hexOf(const std::vector<cc::Bytes>& pdus) {
    std::vector<std::string> hex;
    for (const cc::Bytes& pdu : pdus) {
        hex.push_back(cc::toHex(pdu));
    }
    return hex;
}

// A u32 field, lowest byte first.
std::string le32(std::uint32_t value) {
    std::string hex;
    for (int byte = 0; byte < 4; ++byte) {
        // For 300 the first byte is 300 & 0xFF, 2c, and the second is 300 >> 8, 01, so the result
        // is 2c010000.
        hex += cc::format("%02x", static_cast<unsigned>((value >> (8 * byte)) & 0xFFU));
    }
    return hex;
}

// One end of a route, with its owner.
struct End {
    End(test::MimNode& owner, const Uid& remote) : node(owner), peer(remote) {}

    // The route's callback points at this End, so the route has to go before the members do. The
    // body runs while states and onState still live, so a report of the removal can still arrive.
    // Removing a peer that has no route any more must do no harm, as a test may have removed it
    // already.
    ~End() {
        node.onReactor([this] { node.mim().unregisterMimRoute(peer); });
    }

    void asFollower(bool external = false) {
        node.onReactor([&] {
            handle = node.mim().registerMimRouteFollower(peer, nodeAdr, wire.open(node.mim()), external, callback());
        });
    }

    // A range leaves out its end: the default pool has the five ids 30000000 to 30000004. A peer
    // gets ids from it when its answer to the announcement asks for some.
    void asMaster(Range pool = {30000000, 30000005}, bool external = false) {
        node.onReactor([&] {
            handle =
                node.mim().registerMimRouteMaster(peer, pool, nodeAdr, wire.open(node.mim()), external, callback());
        });
    }

    RouteStatusCallback callback() {
        return [this](const Uid&, const ChannelPtr& master, const ChannelPtr& follower, NodeConnectionState state) {
            // The state is noted before onState runs, so it stays on record even when onState
            // throws, and a report that onState itself brings about, by removing the route, comes
            // after it in the list.
            states.push_back(state.str());
            nodeAdrs = {idOf(master), idOf(follower)};
            if (onState) {
                onState(state);
            }
        };
    }

    // Plays the peer: sends a frame and gives what comes back.
    std::vector<cc::Bytes> exchange(cc::Bytes pdu) {
        wire.send(std::move(pdu));
        return written();
    }

    // Takes the frames away, so a call whose result is dropped clears the wire for the next check.
    std::vector<cc::Bytes> written() {
        settle();
        return wire.takeWritten();
    }

    test::MimNode& node;
    Uid peer;
    ChannelPtr nodeAdr = node.mim().allocChannel("nodeAdr");
    PduWire wire;
    std::vector<std::string> states;
    std::pair<std::uint32_t, std::uint32_t> nodeAdrs;
    std::function<void(NodeConnectionState)> onState;
    std::unique_ptr<MimRouteHandle> handle;
};

// Number 2 gives the range 40000000 to 40010000 and the uid {0, 2}. The ranges must not overlap: a
// node asks its peers for the whole of its own range, and would be sent another node's frames.
test::MimSettings nodeNumber(std::uint32_t number) {
    return {.privateRange = {number * 20000000, number * 20000000 + 10000}, .uid = {0, number}};
}

// Two real nodes with a route between them.
struct Link {
    Link(test::MimNode& masterNode, test::MimNode& followerNode, bool external = false)
        : master(masterNode, followerNode.uid()), follower(followerNode, masterNode.uid()) {
        // The wires are joined before either end opens, and the follower registers first so that
        // it already listens when the master announces itself. external applies to the follower's
        // end alone.
        master.wire.joinWith(follower.wire);
        follower.asFollower(external);
        master.asMaster();
        settle();
    }

    End master;
    End follower;
};

struct Inbox {
    Inbox(test::MimNode& node, ChannelPtr channel)
        : subscriber(node.mim().registerAndListen<Text>(std::move(channel),
                                                        [this](const Text& m) { texts.push_back(m.text); })) {
        // A subscription is announced when the reactor next has something to deliver.
        node.onReactor([] {});
        settle();
    }

    Inbox(test::MimNode& node, std::uint32_t id) : Inbox(node, node.mim().allocChannel(id, "")) {}

    std::vector<std::string> take() {
        settle();
        return std::exchange(texts, {});
    }

    // Declared before subscriber and so destroyed after it: the subscription ends before the
    // strings that its callback fills go away.
    std::vector<std::string> texts;
    std::unique_ptr<ISubscriber> subscriber;
};

void ship(test::MimNode& node, std::uint32_t channel, const std::string& text) {
    node.mim().ship(node.mim().allocChannel(channel, ""), Text::make(text));
}

class Routes : public testing::Test {
protected:
    test::MimNode a{nodeNumber(1)};
    test::MimNode b{nodeNumber(2)};
    test::MimNode c{nodeNumber(3)};
};

// early goes over in the lists of the handshake, late as a single subscription afterwards. Both
// ends report the two node addresses in the same order, master first. The reply channel is a
// private id of a, which b reaches because a asks for its whole private range.
TEST_F(Routes, TwoNodesConnectAndExchangeEarlyAndLateSubscriptions) {
    Inbox early(b, 5);
    Link link(a, b);
    EXPECT_THAT(link.master.states, ElementsAre("ESTABLISHING", "CONNECTED"));
    EXPECT_THAT(link.follower.states, ElementsAre("ESTABLISHING", "CONNECTED"));
    EXPECT_EQ(link.master.nodeAdrs, std::pair(link.master.nodeAdr->id(), link.follower.nodeAdr->id()));
    EXPECT_EQ(link.follower.nodeAdrs, link.master.nodeAdrs);

    Inbox late(a, 6);
    Inbox reply(a, link.master.nodeAdr);
    ship(a, 5, "early");
    ship(b, 6, "late");
    ship(b, link.master.nodeAdr->id(), "private");
    EXPECT_THAT(early.take(), ElementsAre("early"));
    EXPECT_THAT(late.take(), ElementsAre("late"));
    EXPECT_THAT(reply.take(), ElementsAre("private"));

    link.master.written();
    ship(a, 7, "nobody wants this");
    EXPECT_THAT(link.master.written(), IsEmpty());
}

TEST_F(Routes, AMessageCrossesANodeThatDoesNotKnowItOnceAndUnchanged) {
    Link ab(a, b);
    Link bc(b, c);
    Inbox atC(c, 5);
    const ChannelPtr reply = a.mim().allocChannel("reply");
    Inbox atA(a, reply);
    Inbox alsoAtA(a, 5);
    ASSERT_FALSE(b.mim().isMessageRegistered(Text::typeId()));
    ab.follower.written();
    bc.master.written();

    ship(a, 5, "there");
    EXPECT_THAT(atC.take(), ElementsAre("there"));
    EXPECT_THAT(alsoAtA.take(), ElementsAre("there"));
    // One frame, equal to a fresh encoding, although b does not know the message. a subscribes to
    // channel 5 too, yet b sends nothing back there, as a frame must not return to the route it
    // came from.
    EXPECT_THAT(bc.master.written(), ElementsAre(frame(5, Text::make("there"))));
    EXPECT_THAT(ab.follower.written(), IsEmpty());

    b.mim().registerMessage<Text>();
    ship(c, reply->id(), "and back");
    EXPECT_THAT(atA.take(), ElementsAre("and back"));
}

TEST_F(Routes, FiltersLimitWhatAPeerSubscribesToAndAnExternalRouteRelaysNothing) {
    // true makes b's end towards a external. Of a's channels 119 passes and 5 does not; of the
    // shipments on 119, b's own arrives but c's does not, as b would have to relay it. Channel 100
    // is refused on the ordinary route as well, so c hears its own shipment but not b's.
    Link ab(a, b, true);
    Link bc(b, c);
    Inbox white(a, 119);
    Inbox other(a, 5);
    Inbox black(c, 100);
    for (const std::uint32_t channel : {119, 5, 100}) {
        ship(b, channel, "from b");
        ship(c, channel, "from c");
    }
    EXPECT_THAT(white.take(), ElementsAre("from b"));
    EXPECT_THAT(other.take(), IsEmpty());
    EXPECT_THAT(black.take(), ElementsAre("from c"));
}

TEST_F(Routes, ARouteThatCannotSendHarmsNeitherTheOthersNorTheLocalSubscribers) {
    Link ab(a, b);
    Link ac(a, c);
    Inbox atA(a, 5);
    Inbox atB(b, 5);
    Inbox atC(c, 5);

    ab.master.wire.writes = PduWire::Writes::Failing;
    ship(a, 5, "small");
    // The text alone is as long as a whole frame, so with the header in front it cannot be encoded
    // for a route. Both shipments still reach a's own subscriber, and the small one still reaches
    // c while the wire to b fails.
    ship(a, 5, std::string(kMaxFrameSize, 'x'));
    EXPECT_EQ(atA.take().size(), 2U);
    EXPECT_THAT(atC.take(), ElementsAre("small"));
    EXPECT_THAT(a.log().takeLines(), testing::AllOf(hasLine("::Text) DISCARDED"), hasLine("link down"),
                                                    hasLine("insufficient output buffer")));
}

// One real node; the test plays its peers.
class Peer : public testing::Test {
protected:
    static constexpr std::uint32_t kToFollower = 40000001;
    static constexpr std::uint32_t kToMaster = 40000002;
    static constexpr int kTimeout = test::MimNode::kRouteTimeout.count();

    static cc::Bytes announcement() { return frame(111, MsgRemoteNodeAdr::make(kToFollower, kToMaster, 40000003)); }

    // The announcement brings back its acknowledgement and the setup brings back the follower's
    // list, one frame each. The master's last acknowledgement makes the route connected. An ASSERT
    // here leaves this helper but not the test that called it. The helper may be run again on a
    // connected route, which then starts over.
    static void completeHandshake(End& follower, const Subscriptions& wanted = subscriptions({5})) {
        ASSERT_EQ(follower.exchange(announcement()).size(), 1U);
        ASSERT_EQ(follower
                      .exchange(frame(kToFollower, MsgSetupMim::make(MsgSetupMim::ErrorCode::Ok, Range(),
                                                                     std::vector<std::uint32_t>(), wanted)))
                      .size(),
                  1U);
        follower.exchange(frame(kToFollower, MsgListOfSubscriptionsAck::make()));
        ASSERT_EQ(follower.states.back(), "CONNECTED");
    }

    // A master's addresses follow the reply channel and the node channel.
    static constexpr std::uint32_t kMasterReceives = 10010003;
    // Both constants hold when the fixture's End registers as a master before another private
    // channel is allocated. Tests that allocate more first read localAdr from the announcement
    // instead.
    static constexpr std::uint32_t kMasterSends = 10010004;

    test::MimNode node;
    End end{node, Uid(0, 1)};
};

TEST_F(Peer, ASilentFollowerGetsThreeAnnouncementsAndThenATimeout) {
    end.asMaster();
    const auto expected = frame(111, MsgRemoteNodeAdr::make(kMasterSends, kMasterReceives, end.nodeAdr->id()));
    for (int transmission = 0; transmission < 3; ++transmission) {
        // Looking 100 before the timeout finds exactly one transmission per round and no verdict
        // yet; the second sleep then crosses the timeout. The third timeout sends nothing more and
        // reports TIMEOUT.
        threadSleep(kTimeout - 100);
        EXPECT_THAT(end.written(), ElementsAre(expected));
        EXPECT_THAT(end.states, ElementsAre("ESTABLISHING"));
        threadSleep(100);
    }
    EXPECT_THAT(end.states, ElementsAre("ESTABLISHING", "TIMEOUT"));
    threadSleep(10 * kTimeout);
    EXPECT_THAT(end.written(), IsEmpty());
    EXPECT_THAT(
        node.log().takeLines(),
        ElementsAre(testing::HasSubstr(") 1. timeout retransmitting MsgRemoteNodeAdr publicCh=111 on Node Id="),
                    testing::HasSubstr(") 2. timeout retransmitting"),
                    testing::EndsWith(") 3. timeout on Node Id = 000000000000000000000001 retransmission stopped")));
}

TEST_F(Peer, AFollowerTimesOutAfterThreeAnnouncementsThatLeadNowhere) {
    end.asFollower();
    for (int announcements = 0; announcements < 3; ++announcements) {
        EXPECT_THAT(end.states, ElementsAre("ESTABLISHING"));
        end.exchange(announcement());
        // Time alone does not end the wait: after the first and the second announcement three
        // timeouts pass and the state stays ESTABLISHING. The third announcement that no setup
        // follows brings TIMEOUT.
        threadSleep(3 * kTimeout);
    }
    EXPECT_THAT(end.states, ElementsAre("ESTABLISHING", "TIMEOUT"));
}

TEST_F(Peer, AFollowerThatIsAnnouncedAgainTellsItsOwnerThatItIsNoLongerConnected) {
    end.asFollower();
    completeHandshake(end);
    end.exchange(announcement());
    EXPECT_THAT(end.states, ElementsAre("ESTABLISHING", "CONNECTED", "ESTABLISHING"));
    // Before it is connected, an announcement changes nothing that the owner could act on.
    end.exchange(announcement());
    // Ten timeouts without a frame: a follower that has fallen back neither asks for
    // subscriptions, as a connected one would, nor gives up after two announcements.
    threadSleep(10 * kTimeout);
    EXPECT_THAT(end.written(), IsEmpty());
    EXPECT_THAT(end.states, ElementsAre("ESTABLISHING", "CONNECTED", "ESTABLISHING"));
    completeHandshake(end);
    EXPECT_THAT(end.states, ElementsAre("ESTABLISHING", "CONNECTED", "ESTABLISHING", "CONNECTED"));
}

TEST_F(Peer, TheOwnerMayRemoveTheRouteFromAnyReport) {
    end.onState = [this](NodeConnectionState state) {
        if (state != NodeConnectionState::ESTABLISHING) {
            // Removal itself reports DISCONNECTED, which comes back into this callback, so
            // unregistering has to bear a second call for the same peer. The first removal happens
            // in a timer's report, the second while a frame is being handled.
            node.mim().unregisterMimRoute(end.peer);
            end.handle = nullptr;
        }
    };
    end.asMaster();
    threadSleep(4 * kTimeout);
    end.asFollower();
    end.exchange(announcement());
    end.exchange(frame(kToFollower, std::make_unique<MsgSetupMim>()));
    end.exchange(frame(kToFollower, MsgListOfSubscriptionsAck::make()));
    EXPECT_THAT(end.states,
                ElementsAre("ESTABLISHING", "TIMEOUT", "DISCONNECTED", "ESTABLISHING", "CONNECTED", "DISCONNECTED"));
    EXPECT_FALSE(end.wire.isOpen());
}

TEST_F(Peer, AMasterIgnoresAnAnswerThatNamesALocalChannel) {
    end.asMaster();
    end.written();
    // The refused answer leaves the handshake where it was: the proper answer that follows still
    // gets its setup frame.
    EXPECT_THAT(end.exchange(frame(kMasterReceives, MsgRemoteNodeAdrAck::make(kLocalChannels.first, 0))), IsEmpty());
    EXPECT_THAT(node.log().takeLines(), hasLine("invalid onMsgRemoteNodeAdrAck(remoteNodeAdr=4294957295"));
    EXPECT_EQ(end.exchange(frame(kMasterReceives, MsgRemoteNodeAdrAck::make(30000000, 0))).size(), 1U);
}

TEST_F(Peer, AMasterAssignsOnlyAPoolThatFitsItsRange) {
    using Code = MsgSetupMim::ErrorCode;
    const Range range{30000000, 30000002};
    end.asMaster(range);
    end.written();
    const auto expectAnswer = [&](std::uint32_t size, Code code, const std::vector<std::uint32_t>& pool) {
        const auto own = subscriptions({}, {node.mim().getPrivateRange()});
        EXPECT_THAT(end.exchange(frame(kMasterReceives, MsgRemoteNodeAdrAck::make(30000000, size))),
                    ElementsAre(frame(kMasterSends, MsgSetupMim::make(code, range, pool, own))));
    };
    // Ten ids are granted in a later test, while 11 are refused outright and bring none. Three are
    // more than this range has: the peer gets the two there are, along with an error. Two fit. The
    // owner hears of two failures for the three answers.
    expectAnswer(11, Code::PoolSizeInvalid, {});
    expectAnswer(2, Code::Ok, {30000000, 30000001});
    expectAnswer(3, Code::PoolBadAlloc, {30000000, 30000001});
    EXPECT_THAT(end.states, ElementsAre("ESTABLISHING", "POOL_BAD_ALLOC", "POOL_BAD_ALLOC"));

    // The pool's range is routed to the peer unasked, and the peer is not told of new subscriptions.
    end.exchange(frame(kMasterReceives, std::make_unique<MsgListOfSubscriptions>()));
    const Inbox unannounced(node, 5);
    ship(node, 30000001, "pool");
    EXPECT_THAT(end.written(), ElementsAre(frame(30000001, Text::make("pool"))));

    // The pool goes with the route.
    end.asFollower();
    completeHandshake(end);
    const Inbox announced(node, 6);
    EXPECT_THAT(end.written(), ElementsAre(frame(kToMaster, MsgSubscription::make(6))));
}

TEST_F(Peer, AQuietRouteAsksItsPeerAndOnlyAStreamErrorRemovesIt) {
    end.asFollower();
    // An error before the handshake does not remove the route: the handshake still succeeds, and
    // the one DISCONNECTED in the states comes from the error raised later.
    end.wire.raiseError();
    completeHandshake(end);
    ship(node, 5, "starts the dead-man timer");
    end.written();
    // Five timeouts bring five requests, and the extra 100 lets the last one out. The peer answers
    // none of them and the route stays.
    threadSleep(5 * kTimeout + 100);
    EXPECT_EQ(end.written(), std::vector(5, frame(kToMaster, MsgRequestSubscriptions::make())));
    EXPECT_TRUE(node.mim().hasMimRoute(end.peer));

    end.wire.raiseError();
    settle();
    EXPECT_THAT(end.states, ElementsAre("ESTABLISHING", "CONNECTED", "DISCONNECTED"));
    EXPECT_FALSE(node.mim().hasMimRoute(end.peer));
    EXPECT_THAT(node.mim().getRemovedNodes(), ElementsAre(end.peer));
}

TEST_F(Peer, AnOwnerThatFailsWhenARouteReportsOfItsOwnAccordIsOnlyLogged) {
    End lost(node, Uid(0, 2));
    for (End* owner : {&end, &lost}) {
        owner->onState = [](NodeConnectionState state) {
            if (state == NodeConnectionState::TIMEOUT || state == NodeConnectionState::DISCONNECTED) {
                throw std::runtime_error("Mim Message queue full!");
            }
        };
    }
    end.asMaster();
    threadSleep(4 * kTimeout);
    lost.asFollower();
    completeHandshake(lost);
    lost.wire.raiseError();
    settle();

    EXPECT_THAT(end.states, ElementsAre("ESTABLISHING", "TIMEOUT"));
    EXPECT_THAT(lost.states, ElementsAre("ESTABLISHING", "CONNECTED", "DISCONNECTED"));
    EXPECT_FALSE(node.mim().hasMimRoute(lost.peer));
    EXPECT_THAT(node.log().takeLines(),
                testing::Contains(testing::HasSubstr(") failed: Mim Message queue full!")).Times(2));
    // The destructor of an End unregisters its peer, and a report from that must not run into the
    // throwing callback.
    end.onState = nullptr;
    lost.onState = nullptr;
}

TEST_F(Peer, RemembersOnlyTheLatestNodesWhoseRouteWasRemoved) {
    constexpr std::size_t kMost = cmb::mim::RouteManager::kMaxRemovedNodes;
    // Each pass registers a route and, at the end of its scope, removes it. Ten more than the
    // limit go through, so numbers 1 to 10 are forgotten and 11 onwards are kept. The newest then
    // registers again and is no longer a removed node, which leaves one less than the limit.
    for (std::uint32_t number = 1; number <= kMost + 10; ++number) {
        End passing(node, Uid(1, number));
        passing.asFollower();
    }
    End returning(node, Uid(1, kMost + 10));
    returning.asFollower();
    settle();
    const std::set<Uid>& removed = node.mim().getRemovedNodes();
    EXPECT_EQ(removed.size(), kMost - 1);
    EXPECT_FALSE(removed.contains(Uid(1, 10)));
    EXPECT_TRUE(removed.contains(Uid(1, 11)));
    EXPECT_FALSE(removed.contains(Uid(1, kMost + 10)));
}

TEST_F(Peer, AFollowerHeedsOnlyItsOwnMasterAndHandlesEachMessageOnce) {
    End second(node, Uid(0, 2));
    end.asFollower();
    second.asFollower();
    completeHandshake(end);
    // The second handshake must replace the first one's subscriptions and not add to them, or the
    // message sent below would be acknowledged twice. Both followers are given the same addresses,
    // so what tells them apart is the wire that a frame came in on.
    completeHandshake(end);
    EXPECT_THAT(second.written(), IsEmpty());

    second.exchange(announcement());
    second.exchange(frame(kToFollower, MsgSubscription::make(6)));
    EXPECT_THAT(end.written(), IsEmpty());
    EXPECT_THAT(end.exchange(frame(kToFollower, MsgSubscription::make(6))),
                ElementsAre(frame(kToMaster, MsgSubscriptionAck::make())));
}

TEST_F(Peer, RecordsOnlyTheSubscriptionsThatMayCrossARoute) {
    end.asFollower();
    // What is left of this list is channel 5 and the range from 60000000, whose end, 60000100, is
    // outside. The single ids 100 and 50000000 are dropped with no line in the log. A range that
    // touches public ids is refused whole, so 10000005 is not sent either.
    completeHandshake(
        end, subscriptions({0, 5, 100, 50000000, kLocalChannels.first},
                           {{100, 200}, {9999990, 10000010}, {60000000, 60000100}, {70000000, kLocalChannels.last}}));
    for (const std::uint32_t channel : {5, 100, 150, 10000005, 50000000, 60000099, 60000100, 70000000}) {
        node.mim().ship(node.mim().allocChannel(channel, ""));
    }
    node.mim().unsubscribe(std::make_unique<Subscriber<void>>([] {}));
    EXPECT_THAT(end.written(), ElementsAre(frame(5), frame(60000099)));
    EXPECT_THAT(node.log().takeLines(), ElementsAre(testing::HasSubstr("local channels must NOT be send"),
                                                    testing::HasSubstr("(Range[100 - 200[), public ranges must NOT"),
                                                    testing::HasSubstr("(Range[9999990 - 10000010[), public ranges"),
                                                    testing::HasSubstr("local ranges must NOT")));
}

TEST_F(Peer, BadFramesAreLoggedAndDroppedWhileTheRouteGoesOn) {
    constexpr std::uint32_t kLocal = kLocalChannels.first + 1;
    const AvailabilityNegotiationServer server("server", node.mim(), node.logger(), 112, 112, MsgServiceRequest<void>(),
                                               MsgServiceChannel<void>(), [] { return true; });
    // An exception from a subscriber is logged here and the route goes on, though it ends the
    // process when it comes from the delivery of a local shipment.
    const auto thrower =
        node.mim().listen<void>(node.mim().allocChannel(9, ""), [] { throw std::logic_error("boom"); });
    end.asFollower();
    completeHandshake(end);

    cc::Bytes hugeCount = frame(kToFollower, std::make_unique<MsgListOfSubscriptions>());
    // The frame ends with the count of single ids, zero here. Overwritten, it claims 4294967295
    // ids with no bytes behind it, and the reader must refuse it.
    std::fill(hugeCount.end() - 4, hugeCount.end(), 0xFF);
    // Each pair is a frame and a piece of the line that it must leave. Five bytes are less than
    // the 8 of a header, hence channel 0 and message id 0 in the first line.
    const std::vector<std::pair<cc::Bytes, std::string>> cases{
        {{1, 2, 3, 4, 5}, "ch=0, msgId=0, exception: InputArchiveBin: Insufficient"},
        {hugeCount, "onRead catch: parseOk = false, ch=40000001"},
        {cc::Bytes(kMaxFrameSize + 1), "PDU too large"},
        {frame(5, Text::make("unknown")), "(message can still be routed)"},
        {frame(kLocal), "onRead catch: parseOk = false, ch=4294957296"},
        {frame(kLocal, Text::make("unknown")), "onRead catch: parseOk = false, ch=4294957296"},
        {frame(kToFollower, MsgSubscription::make(kLocal)), "local channels must NOT be send"},
        {frame(kToFollower, MsgSubscription::make(10010001)), "private channels must NOT be send"},
        {frame(111, MsgRemoteNodeAdr::make(0, kToMaster, 1)), "invalid onMsgRemoteNodeAdr("},
        {frame(111, MsgRemoteNodeAdr::make(kToFollower, kLocal, 1)), "invalid onMsgRemoteNodeAdr("},
        {frame(111, MsgRemoteNodeAdr::make(kToFollower, kToMaster, kLocal)), "invalid onMsgRemoteNodeAdr("},
        {frame(111, MsgRemoteNodeAdr::make(10010001, kToMaster, 1)), "invalid onMsgRemoteNodeAdr("},
        {frame(112, MsgServiceRequest<void>::make(1, kLocal)), "local reply channel"},
        {frame(9), "UNHANDLED EXCEPTION in Subscriber<void> ch=9"},
    };
    for (const auto& [pdu, line] : cases) {
        EXPECT_THAT(end.exchange(pdu), IsEmpty()) << line;
        EXPECT_THAT(node.log().takeLines(), hasLine(line));
        // The answer to a proper request shows after each case that the route is still connected
        // and reading.
        EXPECT_EQ(end.exchange(frame(kToFollower, MsgRequestSubscriptions::make())).size(), 1U) << line;
    }
}

// A route that asks for the announcement channel must not hear another peer's announcements, which would restart it.
TEST_F(Peer, PassesNoFrameOfTheAnnouncementChannelOn) {
    End other{node, Uid(0, 2)};
    other.asMaster();
    const auto sent = other.written();
    ASSERT_EQ(sent.size(), 1U);
    const std::uint32_t toOther = decodedFrame<MsgRemoteNodeAdr>(sent[0]).localAdr;
    other.exchange(frame(toOther, MsgRemoteNodeAdrAck::make(30000000, 0)));
    other.exchange(frame(toOther, MsgListOfSubscriptions::make(subscriptions({5, 111}))));
    ASSERT_EQ(other.states.back(), "CONNECTED");
    end.asFollower();
    completeHandshake(end);
    other.written();  // the node's own subscriptions, the follower's channel 111 among them

    // Its zero address makes the follower reject it, so the follower stays connected for the next
    // frame. Channel 5 is the control: it shows that frames do pass from one route to the other.
    end.exchange(frame(111, MsgRemoteNodeAdr::make(0, kToMaster, 1)));
    end.exchange(frame(5, Text::make("passed on")));
    EXPECT_THAT(other.written(), ElementsAre(frame(5, Text::make("passed on"))));
}

// A frame that another peer subscribed to and nobody here did only passes: a message that this node knows, one that it
// does not, and an event alike. None may take a channel, even for the moment of its delivery to nobody.
TEST_F(Peer, FramesThatOnlyPassTakeNoChannel) {
    constexpr std::uint32_t kPassing = 50000000;
    constexpr std::uint32_t kFrames = 40;
    constexpr std::uint32_t kWanted = kPassing + 3 * kFrames;
    node.mim().registerMessage<Text>();
    End other{node, Uid(0, 2)};
    other.asMaster();
    const std::uint32_t toOther = decodedFrame<MsgRemoteNodeAdr>(other.written().at(0)).localAdr;
    other.exchange(frame(toOther, MsgRemoteNodeAdrAck::make(30000000, 0)));
    // Half-open, the range needs kWanted + 1 to take in kWanted itself, 50000120. The peer asks
    // for all of it, so the frames below are relayed.
    other.exchange(frame(toOther, MsgListOfSubscriptions::make(subscriptions({}, {{kPassing, kWanted + 1}}))));
    ASSERT_EQ(other.states.back(), "CONNECTED");
    end.asFollower();
    completeHandshake(end);
    Inbox here(node, kWanted);
    other.written();
    node.logger()->setLevel(0);

    // Each remote id taken is a line. The log holds 200: it is read after each frame.
    std::size_t taken = 0;
    std::size_t passed = 0;
    const auto send = [&](cc::Bytes pdu) {
        node.log().takeLines();
        end.wire.send(std::move(pdu));
        passed += other.written().size();
        node.onReactor([] {});
        for (const std::string& line : node.log().takeLines()) {
            taken += line.find("') remote id") != std::string::npos;
        }
    };
    // Three blocks of 40 ids, each id used once, so a channel taken for a single frame would show
    // as a line of its own. With the frame on kWanted 121 pass. That one is delivered here as well
    // and still adds no line, because the inbox already holds its channel.
    for (std::uint32_t i = 0; i < kFrames; ++i) {
        send(frame(kPassing + i, Text::make("known here")));
        send(frame(kPassing + kFrames + i, Stranger::make()));
        send(frame(kPassing + 2 * kFrames + i));
    }
    send(frame(kWanted, Text::make("wanted here too")));

    EXPECT_EQ(passed, 3 * kFrames + 1);
    EXPECT_THAT(here.take(), ElementsAre("wanted here too"));
    EXPECT_EQ(taken, 0U);
}

TEST_F(Peer, CannotFireTheNodesOwnPlumbing) {
    const auto wanted = node.mim().listen<void>(node.mim().allocChannel("wanted"), [] {});
    end.asFollower();
    completeHandshake(end);
    const MimChannelRange own = node.mim().getPrivateRange();
    // Private ids are given out from the bottom of the range up, so the first 20 take in the
    // node's own channels as well as wanted. Events from a peer on those must leave the route as
    // it was.
    for (std::uint32_t channel = own.first; channel < own.first + 20; ++channel) {
        end.wire.send(frame(channel));
    }
    settle();
    EXPECT_TRUE(node.mim().hasMimRoute(end.peer));
    EXPECT_THAT(end.states, ElementsAre("ESTABLISHING", "CONNECTED"));
}

TEST_F(Peer, FramesThatAreNotDeliveredHereCostNoChannelIds) {
    constexpr std::uint32_t kRemoteIds = 50000000;
    constexpr std::uint32_t kUnknownFrames = 20000;
    constexpr std::uint32_t kDeadPrivateIds = 3001;
    end.asFollower();
    completeHandshake(end);
    const MimChannelRange own = node.mim().getPrivateRange();
    const std::uint32_t lastPrivateId = node.mim().allocChannel("before")->id();

    for (std::uint32_t i = 0; i < kUnknownFrames; ++i) {
        end.wire.send(frame(kRemoteIds + i, Text::make("unknown here")));
        if (i < kDeadPrivateIds) {
            // These are private ids that nobody holds, from the top of the range down, 10019999
            // first. They must not move the counter from which the node's next private id comes,
            // which the allocation below checks.
            end.wire.send(frame(own.last - 1 - i));
        }
    }
    // One settle may not be enough for 23001 frames, so the loop goes on until the wire has been
    // read and the queue is empty.
    while (end.wire.hasUnread() || node.mim().getQueueSize() != 0) {
        settle();
    }
    node.onReactor([] {});

    EXPECT_EQ(node.mim().allocChannel("after")->id(), lastPrivateId + 1);
    // All remote ids but the three of the master's addresses are still there for other routes.
    std::vector<ChannelPtr> held;
    node.onReactor([&] {
        for (std::uint32_t id = kRemoteIds; id < kRemoteIds + MimChannelProvider::kMaxRemoteChannels - 3; ++id) {
            // held keeps the channels alive, so the ids are all in use at once, right up to the
            // limit.
            held.push_back(node.mim().allocChannel(id, ""));
        }
    });
    EXPECT_EQ(end.exchange(frame(kToFollower, MsgRequestSubscriptions::make())).size(), 1U);
}

TEST_F(Peer, ALateRouteLearnsOfEveryPeerThoughOneHasSubscribedToAllThatItMay) {
    const Inbox local(node, 5);
    End flood(node, Uid(0, 2));
    End modest(node, Uid(0, 3));
    flood.asFollower();
    completeHandshake(flood);
    // All that a route keeps of a peer: 1024 ids and 512 ranges.
    for (std::uint32_t quarter = 0; quarter < 4; ++quarter) {
        MsgListOfSubscriptionsUpdate update;
        for (std::uint32_t i = 0; i < 256; ++i) {
            update.subscriptions.singles.push_back(1000 + quarter * 256 + i);
        }
        for (std::uint32_t i = 0; i < 128; ++i) {
            // Steps of two leave a gap between the ranges, [60000000, 60000001[ and then
            // [60000002, 60000003[, so they cannot be joined into fewer. Each of the four frames
            // has 256 ids and 128 ranges, 2048 bytes. Together they need 8192, twice what one
            // frame may hold, so something has to be left out below.
            const std::uint32_t first = 60000000 + (quarter * 128 + i) * 2;
            update.subscriptions.ranges.push_back({first, first + 1});
        }
        flood.exchange(frame(kToFollower, std::make_unique<MsgListOfSubscriptionsUpdate>(update)));
    }
    modest.asFollower();
    completeHandshake(modest, subscriptions({7}));

    const auto expectEveryone = [&](const Subscriptions& list) {
        EXPECT_THAT(list.singles, testing::IsSupersetOf({5U, 7U}));
        EXPECT_THAT(list.ranges, testing::Contains(node.mim().getPrivateRange()));
        // The rest of the frame is the flood's.
        EXPECT_GT(list.singles.size() * 4 + list.ranges.size() * 8, 3900U);
    };
    end.asFollower();
    ASSERT_EQ(end.exchange(announcement()).size(), 1U);
    const auto list = end.exchange(frame(kToFollower, std::make_unique<MsgSetupMim>()));
    ASSERT_EQ(list.size(), 1U);
    expectEveryone(decodedFrame<MsgListOfSubscriptions>(list[0]).subscriptions);

    End master(node, Uid(0, 4));
    master.asMaster({30000000, 30000010});
    const auto masterAdr = decodedFrame<MsgRemoteNodeAdr>(master.written().at(0));
    // The setup carries the ten pool ids in addition to the list, which leaves the list less room
    // than before.
    const auto setup = master.exchange(frame(masterAdr.localAdr, MsgRemoteNodeAdrAck::make(30000000, 10)));
    ASSERT_EQ(setup.size(), 1U);
    EXPECT_EQ(decodedFrame<MsgSetupMim>(setup[0]).privatePool.size(), 10U);
    expectEveryone(decodedFrame<MsgSetupMim>(setup[0]).subscriptions);
}

// A peer that was assigned ids subscribes to their range as well, so what is relayed of its list is larger than the
// frame that brought it.
TEST_F(Peer, AFullListFromAPeerWithAPoolIsRelayedWholeInFramesThatFit) {
    constexpr Range kPool{30000000, 30000010};
    Subscriptions full;
    // 300 ranges of 8 bytes and 419 ids of 4 make 4076, and with the 18 below 4094: two bytes
    // short of a full frame. The pool's own range adds 8 bytes on the relaying side, so the whole
    // no longer fits one frame and has to be split.
    for (std::uint32_t i = 0; i < 300; ++i) {
        full.ranges.push_back({60000000 + i * 2, 60000001 + i * 2});
    }
    for (std::uint32_t i = 0; i < 419; ++i) {
        full.singles.push_back(1000 + i);
    }
    // Header, version bytes and counts: 18 bytes.
    ASSERT_EQ(frame(kToMaster, MsgListOfSubscriptionsUpdate::make(full)).size(), kMaxFrameSize - 2);
    using Frames = std::function<std::vector<cc::Bytes>(std::uint32_t channel)>;
    const std::vector<std::pair<std::string, Frames>> cases{
        {"list",
         [&](std::uint32_t channel) {
             return std::vector<cc::Bytes>{frame(channel, MsgListOfSubscriptions::make(full))};
         }},
        {"update after an empty list",
         [&](std::uint32_t channel) {
             return std::vector<cc::Bytes>{frame(channel, std::make_unique<MsgListOfSubscriptions>()),
                                           frame(channel, MsgListOfSubscriptionsUpdate::make(full))};
         }},
    };
    for (const auto& [name, frames] : cases) {
        SCOPED_TRACE(name);
        End relayTo(node, Uid(0, 2));
        relayTo.asFollower();
        completeHandshake(relayTo);
        End pooled(node, Uid(0, 3));
        pooled.asMaster(kPool);
        const auto masterAdr = decodedFrame<MsgRemoteNodeAdr>(pooled.written().at(0));
        ASSERT_EQ(pooled.exchange(frame(masterAdr.localAdr, MsgRemoteNodeAdrAck::make(30000000, 10))).size(), 1U);

        Subscriptions relayed;
        for (const cc::Bytes& pdu : frames(masterAdr.localAdr)) {
            ASSERT_LE(pdu.size(), kMaxFrameSize);
            // Clears what the new route has caused by itself, so that the frames read after the
            // exchange are the relayed ones.
            relayTo.written();
            pooled.exchange(pdu);
            for (const cc::Bytes& update : relayTo.written()) {
                const FrameHeader header = headerOf(update);
                ASSERT_EQ(header.channelId, kToMaster);
                ASSERT_EQ(header.messageId, MsgListOfSubscriptionsUpdate::typeId());
                const auto part = decodedFrame<MsgListOfSubscriptionsUpdate>(update).subscriptions;
                // The parts are put together again before they are compared: over all updates an
                // id must come exactly once, while the ranges may have others beside the expected
                // ones, the pool among them.
                relayed.singles.insert(relayed.singles.end(), part.singles.begin(), part.singles.end());
                relayed.ranges.insert(relayed.ranges.end(), part.ranges.begin(), part.ranges.end());
            }
        }
        EXPECT_EQ(pooled.states.back(), "CONNECTED");
        EXPECT_THAT(relayed.singles, testing::UnorderedElementsAreArray(full.singles));
        std::vector<Range> expectedRanges = full.ranges;
        expectedRanges.push_back(kPool);
        EXPECT_THAT(relayed.ranges, testing::IsSupersetOf(expectedRanges));
        EXPECT_THAT(node.log().takeLines(), testing::Not(testing::Contains(testing::HasSubstr("DISCARDED"))));
    }
}

// The peer's frames and the route's answers, byte for byte as the documents give them.
TEST_F(Peer, AMasterSpeaksTheDocumentedFrames) {
    const std::string nodeAdr = le32(end.nodeAdr->id());
    end.asMaster();
    // Eight bytes of header come first: channel 111, then the message id, both lowest byte first.
    // After the version byte follow 10010004 and 10010003, the channels on which the master sends
    // and receives, and its node address.
    EXPECT_THAT(hexOf(end.written()), ElementsAre(hexOf("6f000000 9c931257 00 94bd9800 93bd9800" + nodeAdr)));

    // No pool wanted; the pool range configured for the peer, then the node's own range and no channels.
    EXPECT_THAT(hexOf(end.exchange(wireBytes("93bd9800 fc7a067a 00 035a6202 00000000"))),
                ElementsAre(hexOf("94bd9800 b2f6b78a 00 00000000 80c3c901 85c3c901 00000000"
                                  " 00 01000000 90bd9800 a0e49800 00000000")));

    // Two ranges, [40000000, 40010000[ and [50000000, 50000100[, and the channels 5, 9 and 300: a body of 37 bytes.
    const std::string list =
        "93bd9800 7ecc9d77 00 00 02000000 005a6202 10816202 80f0fa02 e4f0fa02 03000000 05000000 09000000 2c010000";
    // The body's 37 bytes are a version byte, 20 for a count and two ranges, and 16 for a count
    // and three ids.
    ASSERT_EQ(wireBytes(list).size(), 8 + 1 + 37U);
    EXPECT_THAT(hexOf(end.exchange(wireBytes(list))), ElementsAre(hexOf("94bd9800 7c48783a 00")));
    EXPECT_THAT(end.states, ElementsAre("ESTABLISHING", "CONNECTED"));

    // Ids on both sides of the limits: 40009999 passes and 40010000 does not, 50000099 passes and
    // 50000100 does not. The message holds the id's low byte, for 300 it is 44 or 2c, which ties a
    // frame to its shipment.
    for (const std::uint32_t channel : {4, 5, 9, 300, 39999999, 40000000, 40009999, 40010000, 50000099, 50000100}) {
        node.mim().ship(node.mim().allocChannel(channel, ""), UintMessage::make(channel % 256));
    }
    EXPECT_THAT(hexOf(end.written()),
                ElementsAre(hexOf("05000000 0b305c60 00 05000000"), hexOf("09000000 0b305c60 00 09000000"),
                            hexOf("2c010000 0b305c60 00 2c000000"), hexOf("005a6202 0b305c60 00 00000000"),
                            hexOf("0f816202 0b305c60 00 0f000000"), hexOf("e3f0fa02 0b305c60 00 e3000000")));

    // One more channel from the peer, then one from this node; a quiet route asks for the peer's list.
    EXPECT_THAT(hexOf(end.exchange(wireBytes("93bd9800 5523e5c2 00 0b000000"))),
                ElementsAre(hexOf("94bd9800 aae5a69d 00")));
    // An event is a bare header with message id 0 and no version byte.
    node.mim().ship(node.mim().allocChannel(11, ""));
    EXPECT_THAT(hexOf(end.written()), ElementsAre(hexOf("0b000000 00000000")));
    const Inbox later(node, 12);
    EXPECT_THAT(hexOf(end.written()), ElementsAre(hexOf("94bd9800 5523e5c2 00 0c000000")));
    threadSleep(kTimeout);
    EXPECT_THAT(hexOf(end.written()), ElementsAre(hexOf("94bd9800 5be0264f 00")));
}

TEST_F(Peer, AFollowerSpeaksTheDocumentedFrames) {
    const Inbox local(node, 6);
    end.asFollower();
    // The answer goes to 40000002, the announcement's second address, and carries this node's
    // address and a pool size of 0.
    EXPECT_THAT(hexOf(end.exchange(wireBytes("6f000000 9c931257 00 015a6202 025a6202 035a6202"))),
                ElementsAre(hexOf("025a6202 fc7a067a 00" + le32(end.nodeAdr->id()) + "00000000")));

    // The master's range [60000000, 60000010[ and its channel 8. The answer holds this node's range and the channels
    // that have subscribers here: the test's, the announcements' and the one on which the master sends.
    EXPECT_THAT(
        hexOf(end.exchange(wireBytes("015a6202 b2f6b78a 00 00000000 00000000 00000000 00000000"
                                     " 00 01000000 00879303 0a879303 01000000 08000000"))),
        ElementsAre(hexOf("025a6202 7ecc9d77 00 00 01000000 90bd9800 a0e49800 03000000 06000000 6f000000 015a6202")));
    end.exchange(wireBytes("015a6202 7c48783a 00"));
    EXPECT_THAT(end.states, ElementsAre("ESTABLISHING", "CONNECTED"));

    // 8 and the ids 60000000 to 60000009 are wanted; 60000010 is the excluded end of the range.
    // Three frames come from six shipments.
    for (const std::uint32_t channel : {7, 8, 59999999, 60000000, 60000009, 60000010}) {
        node.mim().ship(node.mim().allocChannel(channel, ""), UintMessage::make(channel % 256));
    }
    EXPECT_THAT(hexOf(end.written()),
                ElementsAre(hexOf("08000000 0b305c60 00 08000000"), hexOf("00879303 0b305c60 00 00000000"),
                            hexOf("09879303 0b305c60 00 09000000")));
}

// No node takes part: the same bytes are compared with what the encoder writes and then given to
// the decoder. A mistake that both sides shared would survive a round trip but not this.
TEST(RouteFrames, ReadAndWriteAsDocumented) {
    Subscriptions list = subscriptions({5, 9, 300}, {{40000000, 40010000}, {50000000, 50000100}});
    const std::string listFrame =
        "93bd9800 7ecc9d77 00 00 02000000 005a6202 10816202 80f0fa02 e4f0fa02 03000000 05000000 09000000 2c010000";
    EXPECT_EQ(cc::toHex(frame(10010003, MsgListOfSubscriptions::make(list))), hexOf(listFrame));
    const auto read = decodedFrame<MsgListOfSubscriptions>(wireBytes(listFrame));
    EXPECT_EQ(read.subscriptions.ranges, list.ranges);
    EXPECT_EQ(read.subscriptions.singles, list.singles);
    EXPECT_EQ(headerOf(wireBytes(listFrame)).messageId, 0x779DCC7EU);

    const std::string setupFrame =
        "94bd9800 b2f6b78a 00 02000000 80c3c901 85c3c901 02000000 80c3c901 81c3c901"
        " 00 00000000 01000000 07000000";
    const Range poolRange{30000000, 30000005};
    const std::vector<std::uint32_t> pool{30000000, 30000001};
    // After the version byte come code 2, the range, two pool ids behind their count, and then the
    // list with a version byte of its own, no ranges and the single id 7.
    EXPECT_EQ(cc::toHex(frame(10010004, MsgSetupMim::make(MsgSetupMim::ErrorCode::PoolBadAlloc, poolRange, pool,
                                                          subscriptions({7})))),
              hexOf(setupFrame));
    const auto setup = decodedFrame<MsgSetupMim>(wireBytes(setupFrame));
    EXPECT_EQ(setup.errorCode, MsgSetupMim::ErrorCode::PoolBadAlloc);
    EXPECT_EQ(setup.privatePoolRange, poolRange);
    EXPECT_EQ(setup.privatePool, pool);
    EXPECT_THAT(setup.subscriptions.singles, ElementsAre(7));

    const std::string announcementFrame = "6f000000 9c931257 00 015a6202 025a6202 035a6202";
    EXPECT_EQ(cc::toHex(frame(111, MsgRemoteNodeAdr::make(40000001, 40000002, 40000003))), hexOf(announcementFrame));
    const auto announcement = decodedFrame<MsgRemoteNodeAdr>(wireBytes(announcementFrame));
    EXPECT_EQ(std::tie(announcement.remoteAdr, announcement.localAdr, announcement.hostNodeAdr),
              std::tuple(40000001U, 40000002U, 40000003U));
    EXPECT_EQ(cc::toHex(frame(5)), hexOf("05000000 00000000"));
}

TEST_F(Peer, ABurstLargerThanTheQueueArrivesWhole) {
    Inbox inbox(node, 5);
    // The frames wait on the wire before the route opens. A node's queue holds 512 entries, so
    // 2000 do not fit at once, and none may be lost for it. No handshake is needed for them to be
    // delivered.
    for (int i = 0; i < 2000; ++i) {
        end.wire.send(frame(5, Text::make("burst")));
    }
    end.asFollower();
    EXPECT_EQ(inbox.take().size(), 2000U);
}

TEST_F(Peer, RefusesAStreamThatCannotCarryTheLargestFrame) {
    const auto connect = [&](ChannelPtr nodeAdr, std::uint32_t mtu) {
        node.mim().registerMimRouteFollower(end.peer, std::move(nodeAdr), end.wire.open(node.mim(), mtu), false,
                                            end.callback());
    };
    // One byte short of 4096 is refused. The second call offers a stream that is large enough, so
    // that the missing node address is what it fails on. Both exceptions reach the test through
    // onReactor, and no route is left behind.
    EXPECT_THAT([&] { node.onReactor([&] { connect(end.nodeAdr, 4095); }); },
                test::throwsText<std::invalid_argument>("stream MTU(4095) < mim message max size (4096)"));
    EXPECT_THAT([&] { node.onReactor([&] { connect(nullptr, 4096); }); },
                test::throwsText<std::invalid_argument>("localNodeAdr cannot be nullptr"));
    EXPECT_FALSE(node.mim().hasMimRoute(end.peer));
}

TEST_F(Peer, TheShellListsTheFirstFrameThatTheStreamRefused) {
    test::Shell shell;
    end.asFollower();
    completeHandshake(end);
    end.wire.writes = PduWire::Writes::Refused;
    // The event is 8 bytes, of which the stream takes none, so it stays as the one incomplete
    // write. The message after it finds no place and is logged, and the shell goes on listing the
    // first: channel 5 with 0 bytes sent.
    node.mim().ship(node.mim().allocChannel(5, ""));
    ship(node, 5, "second");
    settle();

    EXPECT_THAT(node.log().takeLines(),
                ElementsAre(testing::EndsWith("(ch=5) unable to sent complete msg, sent 0 of 8bytes"),
                            testing::HasSubstr("Kermit Queue is FULL. Message: ch(5)")));
    EXPECT_THAT(shell.run("mimroutebase list_incomplete_messages", {}),
                testing::MatchesRegex("Number of incomplete writes:     1\n.*\n0{23}1,          5,          0\n"));
}

// Each peer asks for that many ids of its own. The frame holds about 1000 ids: a peer that wants no more than an equal
// share keeps all, and what it leaves goes to the others, so that no peer, first or last, can crowd out another.
TEST(Announcement, GivesEveryPeerAtLeastAnEqualShareOfTheFrame) {
    const std::vector<std::vector<std::size_t>> cases = {
        {2000, 2000}, {600, 600}, {2000, 10}, {10, 2000}, {400, 400}, {300, 2000, 2000}, {2000, 2000, 1}, {1000, 0},
    };
    const Subscriptions own = subscriptions({5});
    // The node's own id 5 costs 4 bytes, and the rest of the room is counted in ids of 4 bytes
    // each.
    const std::size_t room = (announcementRoom() - 4) / 4;
    ASSERT_GT(room, 900U);
    for (const std::vector<std::size_t>& wants : cases) {
        std::vector<Subscriptions> peers;
        for (std::size_t peer = 0; peer < wants.size(); ++peer) {
            peers.push_back(subscriptions({}));
            for (std::uint32_t id = 0; id < wants[peer]; ++id) {
                peers.back().singles.push_back(static_cast<std::uint32_t>(100'000 * (peer + 1)) + id);
            }
        }
        const Announcement announcement = boundAnnouncement(own, peers);
        const std::vector<std::uint32_t>& kept = announcement.subscriptions.singles;
        const std::size_t wanted = std::accumulate(wants.begin(), wants.end(), std::size_t{0});
        const std::string label = ::testing::PrintToString(wants);
        // The node's own id must be there however much the peers want. The search relies on the
        // list being in ascending order.
        ASSERT_TRUE(std::binary_search(kept.begin(), kept.end(), 5U)) << label;
        EXPECT_EQ(kept.size() - 1, std::min(wanted, room)) << label;
        EXPECT_EQ(announcement.leftOut, wanted - (kept.size() - 1)) << label;
        for (std::size_t peer = 0; peer < wants.size(); ++peer) {
            const auto first = static_cast<std::uint32_t>(100'000 * (peer + 1));
            const auto ofPeer = static_cast<std::size_t>(std::count_if(
                kept.begin(), kept.end(), [&](std::uint32_t id) { return id >= first && id < first + 100'000; }));
            // With {2000, 10} the second peer keeps its 10 and the first gets the other places,
            // more than half. With {400, 400} the 800 wanted fit into the more than 900 places, so
            // nothing is left out. The division rounds down, so a place that cannot be shared
            // evenly may go to either.
            EXPECT_TRUE(ofPeer == wants[peer] || ofPeer >= room / wants.size())
                << label << " peer " << peer << " kept " << ofPeer;
        }
    }
}

}  // namespace
}  // namespace cmb::mim
