/*
 * Brings up simulated nodes on software switches and checks how they hand out FIDs, route frames,
 * find their topology and carry on after odd input. Some tests cable several nodes with
 * SoftSwitch::connect and read the outcome from their stores, routes and data channels. The
 * LoneMaster tests feed handmade frames to a single master and compare what it sends back. Nodes
 * work on a reactor, so a test sleeps after a stimulus before it looks, and direct calls into the
 * network objects go through onReactor. Log lines and sent frames pile up until drained, so
 * several checks first empty what earlier steps left.
 */
#include <algorithm>
#include <iterator>
#include <random>

#include "tests/support/hs_bus_frames.h"
#include "tests/support/switched_node.h"
#include "tests/unit/cmb/matchers.h"
#include "tests/unit/support/heap.h"

namespace {

using namespace cmb;
using namespace cmb::hsnwm;
using enum NodeRole;
using cc::Bytes;
using test::joined;
using test::nodeFrame;
using test::SoftSwitch;
using test::SwitchedNode;
using test::uidBytes;
using testing::ElementsAre;
using testing::IsEmpty;

// Each edge as "source:port.subPort>destination=FID".
std::vector<std::string> treeOf(SwitchedNode& root) {
    std::vector<std::string> texts;
    const auto answer = root.node.ask<MsgTopology, MsgRequestTopology>(root.node.findNetworkService());
    for (const auto& [source, edges] : answer.topology.edges) {
        for (const Topology::Edge& edge : edges) {
            // The unary plus makes an int of a byte-sized port, which is then written as a number
            // and not as a character. Sub-port 1 of port 0 on node 3, leading to node 4 with FID
            // 0, gives "3:0.1>4=0".
            texts.push_back(cc::concat(source.lower(), ":", +edge.srcPort, ".", +edge.srcSubPort, ">",
                                       edge.dstId.lower(), "=", edge.dstFid));
        }
    }
    return texts;
}

void detectTopology(SwitchedNode& root) {
    // The request names just the root. Edges further down still turn up in the chain test, so the
    // search goes on from node to node during the sleep, and treeOf called too early would see
    // part of the tree.
    root.node.onReactor([&] { root.network->topologyDetection.requestNeighbours({root.uid}); });
    threadSleep(1000);
}

// The numbers of the nodes at whose data channel a frame for that FID arrives.
std::vector<std::uint64_t> receiversOf(SwitchedNode& sender, std::uint16_t fid,
                                       std::initializer_list<SwitchedNode*> nodes) {
    // The frame enters the sender's own switch, so the sender's routes decide first where it goes.
    sender.hardware.enter(22, 0, test::busFrame(fid, sender.fids().first, 9, {1}));
    std::vector<std::uint64_t> receivers;
    for (SwitchedNode* each : nodes) {
        // The exchange empties the channel, so that frames counted here are not counted again by
        // the next call. A node's number is added once per frame, so a frame delivered twice shows
        // as a repeated number.
        receivers.insert(receivers.end(), std::exchange(each->hardware.channels[7], {}).size(), each->uid.lower());
    }
    return receivers;
}

// master 1 --- follower 2 --- vertical master 3
//                                 |        |
//                                 4        5     (power-bus followers)
TEST(Network, AChainGetsFidsTimeRoutesAndItsTree) {
    SwitchedNode master(Master, 1), follower(Follower, 2), vertical(VerticalMaster, 3);
    SwitchedNode fourth(PowerBusFollower, 4), fifth(PowerBusFollower, 5);
    // Upstream end, downstream end, the node that the cable adds and the FIDs it should get. The
    // rows run from the master outwards, since a node is served through the cables before its own.
    const std::tuple<SoftSwitch::End, SoftSwitch::End, SwitchedNode*, FidRange> cables[] = {
        {master.port(18), follower.port(17), &follower, {401, 402}},
        {follower.port(18), vertical.port(17), &vertical, {403, 404}},
        {vertical.port(0, 1), fourth.port(0), &fourth, {201, 202}},
        {vertical.port(0, 3), fifth.port(0), &fifth, {203, 204}}};
    // The delay goes up before each use, so the cables get 101, 102, 103 and 104, and a path delay
    // taken from the wrong cable would show.
    for (std::uint32_t delay = 100; const auto& [up, down, node, fids] : cables) {
        SoftSwitch::connect(up, down, ++delay);
        threadSleep(1000);
        EXPECT_EQ(node->fids(), fids);
        EXPECT_EQ(node->hardware.pathDelay, delay);
    }
    EXPECT_EQ(master.fids(), (FidRange{601, 602}));

    const auto all = {&master, &follower, &vertical, &fourth, &fifth};
    EXPECT_THAT(receiversOf(master, 403, all), ElementsAre(3));
    EXPECT_THAT(receiversOf(vertical, 601, all), ElementsAre(1));
    EXPECT_THAT(receiversOf(vertical, 203, all), ElementsAre(5));
    // The same FID that reached node 5 from the vertical master reaches nobody from the master:
    // the power-bus FIDs are routed by the vertical master alone.
    EXPECT_THAT(receiversOf(master, 203, all), IsEmpty());
    // Node 5 hangs on port 0, sub-port 3, hence bit 3 in the decoder entry for FID 203 on port 0.
    EXPECT_EQ(vertical.hardware.decoders[std::pair(203, 0)], 1U << 3);

    detectTopology(master);
    // The two edges on the power bus carry FID 0, although nodes 4 and 5 were given 201 and 203.
    EXPECT_THAT(treeOf(master), ElementsAre("1:18.0>2=401", "2:18.0>3=403", "3:0.1>4=0", "3:0.3>5=0"));
    EXPECT_FALSE(master.network->topologyDetection.isPending(vertical.uid));
}

TEST(Network, AnExternalMasterServesASubdriveMasterWhichServesItsOwnFollower) {
    SwitchedNode external(ExternalMaster, 1), subdrive(SubdriveMaster, 2);
    SwitchedNode aggregator(PowerBusFollower, 3, kCapabilityAgr,
                            {{SharedFidTopic::PD_POWER_BALANCE, {{soc::bit(22), 7}}}});
    SoftSwitch::connect(external.port(18), subdrive.port(18), 10);
    SoftSwitch::connect(subdrive.port(0, 2), aggregator.port(0), 20);
    threadSleep(2000);

    EXPECT_EQ(subdrive.fids(), (FidRange{603, 604}));
    // Both ends belong to the range, so 49 to 64 are 16 FIDs.
    EXPECT_EQ(aggregator.network->store.getSharedFids(SharedFidTopic::PD_POWER_BALANCE), (FidRange{49, 64}));
    const auto all = {&external, &subdrive, &aggregator};
    EXPECT_THAT(receiversOf(external, 603, all), ElementsAre(2));
    // A frame from the follower to 603 stops at the subdrive master and does not go on to the
    // external one.
    EXPECT_THAT(receiversOf(aggregator, 603, all), ElementsAre(2));
    EXPECT_THAT(receiversOf(subdrive, 49, all), ElementsAre(3));
    detectTopology(external);
    // The follower behind the subdrive master is absent from the external master's tree.
    EXPECT_THAT(treeOf(external), ElementsAre("1:18.0>2=603"));
}

TEST(Network, AMasterResetsAnAnnouncerThatItDoesNotKnow) {
    SwitchedNode follower(Follower, 2), master(Master, 1);
    // A handmade answer gives the follower a FID before any master is connected: 0xF4, 1 is 0x01F4
    // with the low byte first, so 500.
    follower.hardware.enter(17, 0, nodeFrame(8, 1, 0x16, 2, {0, 0, 1, 0xF4, 1, 0x80}));
    threadSleep(150);
    ASSERT_EQ(follower.fids().first, 500);
    SoftSwitch::connect(master.port(18), follower.port(17), 10);
    threadSleep(2000);
    // 401 is what a follower gets on its first connection, as in the chain test, so the 500 it
    // came with has been given up.
    EXPECT_EQ(follower.fids().first, 401);
}

// A fresh master for each test, with FIDs handed out from 201 again. The helpers build frames by
// hand and bring them in on port 0, sub-port 1.
struct LoneMaster : testing::Test {
    // The payloads of that protocol with which the master reacts.
    std::vector<Bytes> answersTo(const Bytes& frame) {
        // Clearing first makes the result hold just what is sent within the 20 ms after this
        // frame. Byte 5 of a frame is its protocol, so answers on other protocols are left out.
        master.hardware.sent.clear();
        master.hardware.enter(0, 1, frame);
        threadSleep(20);
        return test::payloadsOf(master.hardware.sent, frame[5]);
    }

    // Message 0x15, answered by 0x16. The number of topics travels in one byte ahead of them.
    std::vector<Bytes> request(std::uint64_t node, std::uint8_t count, const Bytes& topics = {}, unsigned fid = 7) {
        return answersTo(nodeFrame(fid, 1, 0x15, node,
                                   joined(Bytes{0, 0, 3, 0, 0, 0, count, 1, std::uint8_t(topics.size())}, topics)));
    }

    // The older form, message 0x13, is answered by 0x14 and lays out count and topics differently.
    std::vector<Bytes> oldRequest(std::uint64_t node, std::uint8_t count, const Bytes& topics = {}) {
        return answersTo(
            nodeFrame(7, 1, 0x13, node, joined(Bytes{0, 0, 0, 0x40, count, std::uint8_t(topics.size())}, topics)));
    }

    // Tells of one link from port 18 of the source to port 17 of the neighbour. The answer is
    // ignored, but the call still waits 20 ms and clears the sent frames.
    void report(std::uint64_t source, std::uint64_t neighbour) {
        answersTo(nodeFrame(6, 3, 7, source, joined(Bytes{0, 0, 1}, uidBytes(neighbour), Bytes{0, 18, 2, 0, 17, 6})));
    }

    SwitchedNode master{Master, 1};
    mim::ChannelPtr service = master.node.findNetworkService();
};

TEST_F(LoneMaster, AnswersBothFormsOfRequestButNoneWhoseAnswerCannotBeWritten) {
    // The refused requests use up no FIDs: the first one answered below still gets 201.
    EXPECT_THAT(request(2, 0), IsEmpty());
    EXPECT_THAT(request(2, 2, Bytes(51, 1)), IsEmpty());
    EXPECT_THAT(oldRequest(2, 2, Bytes(50, 1)), IsEmpty());
    EXPECT_THAT(oldRequest(2, 33), IsEmpty());
    EXPECT_THAT(request(2, 2, {}, 3), IsEmpty());

    // The 1 is the count less one, so node 2 holds 201 and 202, and node 3 goes on at 203.
    EXPECT_THAT(request(2, 2, {}, 3), ElementsAre(joined(Bytes{0x16}, uidBytes(2), Bytes{0, 0, 1, 201, 0, 0x80})));
    EXPECT_THAT(request(3, 1, {9}), ElementsAre(joined(Bytes{0x16}, uidBytes(3), Bytes{0, 0, 0, 203, 0, 0x41, 0, 0})));
    // The old form packs first FID and count into two bytes: 204 | 31 << 11 is 0xF8CC, sent as
    // 204, 0xF8, which means 32 FIDs from 204.
    EXPECT_THAT(oldRequest(4, 32, {4}),
                ElementsAre(joined(Bytes{0x14}, uidBytes(4), Bytes(6), Bytes{204, 0xF8, 1, 65, 0x18})));
    // One byte of type, 12 of node id, 6 fixed ones and two per topic: 19 + 100 = 119. With 51
    // topics it would be 121, and the old form, 22 bytes before its topics, comes to 122 with 50;
    // both are refused above.
    EXPECT_THAT(request(5, 2, Bytes(50, 1)), ElementsAre(testing::SizeIs(119)));

    // Comes last because the master stops answering requests once this broadcast is out.
    master.node.mim().ship(master.node.mim().allocChannel(115, ""),
                           services::ResetServiceBroadcastMsg::make(services::ResetServiceBroadcastMsg::Type{0}));
    EXPECT_THAT(request(6, 2), IsEmpty());
}

TEST_F(LoneMaster, PlacesLinksInAnyOrderPastALoopAndFollowsNewFids) {
    std::vector<std::uint16_t> updatedFids;
    const mim::ChannelPtr reply = master.node.mim().allocChannel("");
    const auto listener = master.node.mim().listen<MsgTopologyUpdate>(
        reply, [&](auto& update) { updatedFids.push_back(update.edge.dstFid); });
    master.node.mim().ship(service, MsgRequestTopology::make(reply->id()));

    // Node 2 is not yet linked to the master, so this link can only be placed once the next report
    // ties 1 to 2.
    report(3, 2);
    report(1, 2);
    // Nodes 3 and 1 are already joined through 2, so this link would close a ring. It is logged
    // and stays out of the tree.
    report(3, 1);
    EXPECT_THAT(master.node.log().takeLines(), test::hasLine("Detected loop in topology"));
    report(3, 4);
    request(4, 2);
    // The link between 3 and 4 seen from its other end, twice. It would put port 17 on node 3, but
    // the edge keeps port 18 from the first report, and no further update goes out.
    report(4, 3);
    report(4, 3);
    EXPECT_THAT(treeOf(master), ElementsAre("1:18.0>2=0", "2:17.0>3=0", "3:18.0>4=201"));
    // One update with FID 0 for each of the three edges, then one more when node 4 gets 201.
    EXPECT_THAT(updatedFids, ElementsAre(0, 0, 0, 201));
}

TEST_F(LoneMaster, GoesOnAfterAnExceptionAndStaysBoundedUnderAFloodOfNodes) {
    // The handler throws in the midst of the request, which then gets no answer. It is taken out
    // again below so that the flood runs normally.
    master.network->database.handlers().nodeDiscovered = [](const Uid&) { throw std::runtime_error("boom"); };
    EXPECT_THAT(request(2, 2), IsEmpty());
    EXPECT_THAT(master.node.log().takeLines(), test::hasLine("boom"));
    master.network->database.handlers().nodeDiscovered = nullptr;

    const auto flood = [&](std::uint64_t first) {
        for (std::uint64_t node = first; node < first + 1100; ++node) {
            master.hardware.enter(0, 1, nodeFrame(3, 1, 0x15, node, {0, 0, 3, 0, 0, 0, 2, 1, 0}));
            master.hardware.enter(0, 1, nodeFrame(10, 2, 0x12, node, {0, 0, 1, 0xF4, 1}));
            master.hardware.enter(0, 1,
                                  nodeFrame(6, 3, 7, node, joined(Bytes{0, 0, 1}, uidBytes(node << 32), Bytes(6))));
            // The helper's 20 ms wait also paces the loop, so that the three frames before it are
            // taken up before the next node's arrive.
            report(1, node << 16);
        }
        // The log is emptied before measuring, or its lines would count as heap in use.
        master.node.log().takeLines();
        return test::heapInUse();
    };
    // The first flood fills whatever is kept per node up to its bound. The second brings 1100
    // other nodes, 3000 to 4099, and may add less than 2000 bytes in total, under two bytes per
    // node.
    const std::size_t before = flood(1000);
    EXPECT_LT(flood(3000), before + 2000);
    EXPECT_THAT(request(2, 2), testing::SizeIs(1));
}

// An entry: the first FID in bits 0-10, the number of FIDs less one in bits 11-15.
Bytes announcedEntry(unsigned first, unsigned count) {
    // Nothing is masked, so first must stay below 2048 and count within 1 to 32. For 300 and 3
    // this is 300 | 2 << 11 = 0x112C, sent as 0x2C, 0x11.
    const unsigned packed = first | (count - 1) << 11;
    return Bytes{std::uint8_t(packed), std::uint8_t(packed >> 8)};
}

Bytes announcement(std::uint64_t node, const std::vector<std::pair<unsigned, unsigned>>& entries) {
    Bytes payload{0, 0, std::uint8_t(entries.size())};
    for (const auto& [first, count] : entries) {
        payload = joined(payload, announcedEntry(first, count));
    }
    return nodeFrame(10, 2, 0x12, node, payload);
}

// Each range starts at 1024 or above, past the last routable FID, 1023. The braces draw the first
// FID before the length, so one seed gives one sequence.
std::vector<std::pair<unsigned, unsigned>> randomUnroutable(std::mt19937& random, std::size_t count) {
    std::vector<std::pair<unsigned, unsigned>> entries;
    std::uniform_int_distribution<unsigned> first(1024, 2047);
    std::uniform_int_distribution<unsigned> length(1, 32);
    std::generate_n(std::back_inserter(entries), count, [&] { return std::pair{first(random), length(random)}; });
    return entries;
}

TEST_F(LoneMaster, RoutesTheRoutableEntriesOfAnAnnouncementAndDropsTheOthersOfAFrameWithOneLine) {
    std::mt19937 random(29);
    // The edges of what can be routed: 1000 with 32 and 1023 with 2 start inside but run past
    // 1023, while 992 with 32, among the routable ones, ends exactly there. Ranges within 0 to 31
    // are refused as well.
    const std::vector<std::pair<unsigned, unsigned>> unroutable{{1024, 32}, {2047, 32}, {1000, 32}, {0, 32},
                                                                {5, 1},     {30, 2},    {1023, 2}};
    std::vector<std::pair<unsigned, unsigned>> mixed{{300, 3}, {992, 32}};
    mixed.insert(mixed.end(), unroutable.begin(), unroutable.end());
    // Adds 43 distinct ranges, from 1136 to 1808 in steps of 16, to make 50 unroutable ones beside
    // the two routable.
    for (std::size_t i = unroutable.size(); i < 50; ++i) {
        mixed.emplace_back(static_cast<unsigned>(1024 + 16 * i), 32);
    }
    const auto fresh = randomUnroutable(random, 52);
    auto halfHeard = randomUnroutable(random, 26);
    // The map of what was heard keeps the 64 latest, so these are still known.
    halfHeard.insert(halfHeard.end(), fresh.end() - 26, fresh.end());

    struct Case {
        const char* name;
        std::vector<Bytes> frames;
        // Of "dropping", and the text of the first such.
        std::size_t lines;
        const char* first;
    };
    std::vector<Bytes> forty;
    for (int i = 0; i < 40; ++i) {
        forty.push_back(announcement(20 + i, randomUnroutable(random, 52)));
    }
    // The order matters, as one master hears them all: the repeated frame is silent only because
    // the one before it was heard. Each line names the first new range and counts the rest, so 26
    // new ones give "25 more".
    const std::vector<Case> cases{
        {"routable only", {announcement(8, {{300, 3}, {992, 32}})}, 0, ""},
        {"one new unroutable", {announcement(8, {{300, 3}, {1500, 4}})}, 1, "FidRange(1500,1503) and 0 more from"},
        {"two routable, fifty unroutable", {announcement(9, mixed)}, 1, "FidRange(1024,1055) and 49 more from"},
        {"the same frame again", {announcement(9, mixed)}, 0, ""},
        {"52 new beyond 1023", {announcement(10, fresh)}, 1, "and 51 more from"},
        {"26 heard, 26 new", {announcement(10, halfHeard)}, 1, "and 25 more from"},
        {"40 frames of 52 new", forty, 40, "and 51 more from"},
    };
    master.node.log().takeLines();
    for (const Case& each : cases) {
        // One at a time, as the receive ring holds fewer than forty.
        for (const Bytes& frame : each.frames) {
            master.hardware.enter(0, 1, frame);
            threadSleep(5);
        }
        threadSleep(20);
        std::vector<std::string> dropping;
        std::ranges::copy_if(master.node.log().takeLines(), std::back_inserter(dropping), [](const std::string& line) {
            return line.find("dropping") != std::string::npos || line.find("Invalid FID") != std::string::npos;
        });
        EXPECT_EQ(dropping.size(), each.lines) << each.name;
        if (!dropping.empty()) {
            EXPECT_THAT(dropping.front(), testing::HasSubstr(each.first)) << each.name;
            EXPECT_THAT(dropping.front(), testing::HasSubstr("not routable")) << each.name;
        }
    }
    // First and last FID of both routable ranges lead back to port 0, where the announcement came
    // in; 303, just past the first range, has no route.
    for (const unsigned fid : {300U, 302U, 992U, 1023U}) {
        EXPECT_EQ(master.hardware.routes[fid].forward, soc::bit(0)) << fid;
    }
    EXPECT_EQ(master.hardware.routes[303].forward, 0U);
}

TEST_F(LoneMaster, ReallocatesForTheNodesThatItKnows) {
    request(3, 2);
    request(2, 1, {3});
    // Node 9 never made a request, so the answer leaves it out.
    const std::map<Uid, std::uint16_t> slots{{{0, 2}, 302}, {{0, 9}, 303}};
    const auto nodes = master.node.ask<MsgAllocatedFids, MsgReallocateFids>(service, slots).nodes;
    ASSERT_EQ(nodes.size(), 1U);
    EXPECT_EQ(nodes.at({0, 2}).sharedFids[3], (FidRange{50, 50}));
    const auto reply =
        master.node.ask<MsgReplyFIDs, MsgRequestFIDs>(master.node.mim().allocChannel(112, ""), Uid(0, 3));
    // Node 3 asked first and so held 201 and 202. After the reallocation node 2's single FID comes
    // first, and node 3 moves to 202 and 203.
    EXPECT_EQ(reply.fidRange, (FidRange{202, 203}));
}

TEST_F(LoneMaster, ABlockOutlivesTheRoutesUntilBlocksAreCleared) {
    FidRouteControl& routes = master.network->routes;
    // Runs the change on the reactor and then returns the route of FID 300, whichever FID was
    // changed.
    const auto routeOf = [&](const std::function<void()>& change) {
        master.node.onReactor(change);
        return master.hardware.routes[300];
    };
    EXPECT_EQ(routeOf([&] { routes.storeOutputRoute(300, 17, 0); }), (SoftSwitch::Route{soc::bit(17), 0}));
    EXPECT_EQ(routeOf([&] { routes.blockFidFromPort(300, 0); }), (SoftSwitch::Route{soc::bit(17), soc::bit(0)}));
    EXPECT_EQ(routeOf([&] { routes.blockFidFromPort(5, 0); }), (SoftSwitch::Route{soc::bit(17), soc::bit(0)}));
    EXPECT_EQ(routeOf([&] { routes.clearOutputRoutes(); }), (SoftSwitch::Route{0, soc::bit(0)}));
    EXPECT_EQ(routeOf([&] { routes.clearInputRoutes(); }), (SoftSwitch::Route{0, soc::bit(0)}));
    EXPECT_EQ(routeOf([&] { routes.clearBlockedFids(); }), (SoftSwitch::Route{0, 0}));
    EXPECT_EQ(master.hardware.routes[5].block, 0U);
}

TEST(Network, ARestartIsReportedOnceEvenAfterAFloodOfOthers) {
    SwitchedNode follower(Follower, 2);
    mim::IMim& mim = follower.node.mim();
    std::vector<bool> reports;
    const mim::ChannelPtr reply = mim.allocChannel("");
    const auto listener = mim.listen<MsgNetworkConnectionStatus>(
        reply, [&](auto& status) { reports.push_back(status.isNodeDiscoveryStarted); });
    mim.ship(follower.node.findNetworkService(), MsgRequestNetworkConnectionStatus::make(Uid(0, 7), reply->id()));
    threadSleep(3000);

    for (std::uint64_t node = 100; node < 200; ++node) {
        // Of 100 to 199 only 101 leaves 2 when divided by 99, so node 7 is heard once near the
        // start, followed by 98 others and then by itself again.
        follower.hardware.enter(17, 0, nodeFrame(8, 1, 0x16, node % 99 == 2 ? 7 : node, {}));
        threadSleep(10);
    }
    follower.hardware.enter(17, 0, nodeFrame(8, 1, 0x16, 7, {}));
    threadSleep(3000);
    // The false is the reply to the request, and the true comes once although node 7 was heard
    // twice.
    EXPECT_THAT(reports, ElementsAre(false, true));
    // A node id of 0xFF bytes throughout stands for no single node, yet it brings a report for
    // node 7 too.
    follower.hardware.enter(17, 0, test::busFrame(8, 8, 1, joined(Bytes{2}, Bytes(12, 0xFF))));
    threadSleep(20);
    EXPECT_THAT(reports, ElementsAre(false, true, true));
}

TEST(Network, AnnouncesMergedRangesInPiecesAndOnlyExternalOnesOutside) {
    SwitchedNode subdrive(SubdriveMaster, 2);
    for (const int parity : {0, 1}) {
        // The even FIDs go first, so they stay separate ranges until the odd ones join them into
        // 600 to 700.
        for (int fid = 600 + parity; fid <= 700; fid += 2) {
            subdrive.node.mim().ship(subdrive.node.mim().allocChannel(112, ""),
                                     MsgRouteFidToLink::make(std::uint16_t(fid), std::uint8_t{1}));
        }
    }
    threadSleep(110);
    const Bytes head = joined(Bytes{0x12}, uidBytes(2), Bytes(2));
    // The 101 FIDs go out as 32 + 32 + 32 + 5, starting at 600, 632, 664 and 696. The last entry
    // is 696 | 4 << 11 = 0x22B8. The external form leaves out the piece at 600.
    const Bytes external{0x78, 0xFA, 0x98, 0xFA, 0xB8, 0x22};
    const Bytes everything = joined(head, Bytes{4, 0x58, 0xFA}, external);
    EXPECT_THAT(test::payloadsOf(subdrive.hardware.sent, 2),
                ElementsAre(joined(head, Bytes{3}, external), everything, everything));
    // FID 8 goes out on ports 17, 18 and 22 and is blocked from port 0. FID 9 leaves out port 17
    // and is blocked from it too.
    EXPECT_EQ(subdrive.hardware.routes[8], (SoftSwitch::Route{0x00460000, 0x1}));
    EXPECT_EQ(subdrive.hardware.routes[9], (SoftSwitch::Route{0x00440000, 0x00020001}));
}

}  // namespace
