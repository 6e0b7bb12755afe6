#include "cmb/hsnwm/fids/hs_network_database.h"
#include "cmb/hsnwm/messages.h"
#include "cmb/serialize/archive_bin.h"
#include "datamodel/v1/network_projects.h"
#include "tests/support/test_log.h"
#include "tests/unit/cmb/matchers.h"

namespace {

using namespace cmb;
using namespace cmb::hsnwm;
using enum FidRangeArea;

struct Allocation : testing::Test {
    FidRange discover(std::uint64_t node, std::uint16_t count, FidRangeArea area = Vertical) {
        database.processNodeDiscovery({0, node}, count, 0, {}, area);
        return fidsOfNode(node);
    }

    // An undiscovered node yields the empty range, which the tables also use to mean that a
    // request was refused.
    [[nodiscard]] FidRange fidsOfNode(std::uint64_t node) const {
        return database.isNodeDiscovered({0, node}) ? database.getNodeInfo({0, node}).privateFids : FidRange{};
    }

    test::Log log;
    LoggerPtr logger = log.syslog().getLogger();
    HsNetworkDatabase database{UID_DEFAULT_NODE, logger};
};

TEST_F(Allocation, HandsOutRangesInTurnAndClosesTheGapsOnRequest) {
    // The steps build on each other. Repeating a request keeps the range, but a new count moves
    // the node: node 1 goes from 201-202 to 206. From 207 a count of 195 would end at 401, past
    // the vertical area's last FID 400, while 194 just fits.
    const std::tuple<std::uint64_t, std::uint16_t, FidRangeArea, FidRange> steps[] = {
        {1, 2, Vertical, {201, 202}},   {2, 3, Vertical, {203, 205}}, {1, 2, Vertical, {201, 202}},
        {1, 1, Vertical, {206, 206}},   {3, 195, Vertical, {}},       {3, 194, Vertical, {207, 400}},
        {2, 3, Horizontal, {401, 403}}, {4, 199, External, {}},       {4, 198, External, {601, 798}},
    };
    for (const auto& [node, count, area, expected] : steps) {
        EXPECT_EQ(discover(node, count, area), expected);
    }
    // Node 2 has moved to the horizontal area, so packing leaves node 1 with 201 and node 3 with
    // its 194 FIDs from 202 to 395. The next free one is 396.
    database.reallocateFids();
    EXPECT_EQ(fidsOfNode(1), (FidRange{201, 201}));
    EXPECT_EQ(fidsOfNode(3), (FidRange{202, 395}));
    EXPECT_EQ(discover(5, 2), (FidRange{396, 397}));
}

TEST_F(Allocation, NeverIssuesAFidThatAProjectHasSetAside) {
    for (const auto& [fid, area] :
         {std::pair<std::uint16_t, FidRangeArea>{201, Vertical}, {401, Horizontal}, {601, External}}) {
        // The first FID of the area is set aside for node 9, so node 1 has to skip it although
        // node 9 is not yet discovered.
        const dataModel::v1::FidAllocationProject project{{{Uid(0, 9).str(), fid, fid, 0, {}}}};
        database = HsNetworkDatabase(UID_DEFAULT_NODE, logger, nullptr, &project);
        EXPECT_EQ(discover(1, 1, area).first, fid + 1);
        EXPECT_EQ(discover(9, 1, area).first, fid);
    }
}

TEST_F(Allocation, GivesSharedFidsBySlot) {
    // All cases draw on one plan, so their order matters: the 16 FIDs for topic 2 leave none for
    // its next request. For topic 3 slots 301 to 316 lead to 49 to 64, and slot 300 gives 49 as
    // well. Topic 4 hands out the next free FID on each call until its four are gone.
    const std::tuple<std::uint8_t, std::uint8_t, std::uint16_t, FidRange> cases[] = {
        {2, 16, 0, {33, 48}},  {2, 1, 0, {}},       {3, 1, 299, {}},     {3, 1, 300, {49, 49}}, {3, 1, 301, {49, 49}},
        {3, 1, 316, {64, 64}}, {3, 1, 317, {}},     {8, 1, 5, {75, 75}}, {4, 1, 1, {65, 65}},   {4, 1, 1, {66, 66}},
        {4, 1, 1, {67, 67}},   {4, 1, 1, {68, 68}}, {4, 1, 1, {}},
    };
    for (const auto& [topic, count, slot, expected] : cases) {
        EXPECT_EQ(database.sharedFidPlan().findSharedFidAllocations({}, count, {SharedFidTopic{topic}}, slot)[topic],
                  expected)
            << +topic << " " << slot;
    }
}

std::string wireFormOf(const mim::IMessage& message) {
    // The ring must hold the whole message. linearize() puts its contents in one piece, which the
    // byte view needs.
    ByteRing ring = makeByteRing(200);
    serialize::OutputArchiveBin archive(ring);
    archive << message;
    return cc::toHex({ring.linearize(), ring.size()});
}

TEST(NetworkMessages, NodesAndEdgesHaveTheirWireForm) {
    // A Uid takes 12 bytes on the wire, low byte first, hence the number in front and 22 zero
    // digits behind it. Other numbers follow the same order: 201 becomes c900 and 0x259 becomes
    // 5902.
    const auto uid = [](const char* number) { return number + std::string(22, '0'); };
    const HsNetworkNode node{{201, 202}, {{{}, {32, 32}}}, 3, {SharedFidTopic::PD_PWM_REFERENCE}, true};
    EXPECT_EQ(wireFormOf(*MsgAllocatedFids::make(std::map<Uid, HsNetworkNode>{{{0, 1}, node}})),
              "0001000000" + uid("01") + "c900ca000000000020002000" + std::string(56, '0') + "03000000010000000101");

    const Topology::Edge edge{{0, 1}, {0, 2}, 0x259, 18, 1, {0, 3}, 0x191, true, TopologyDirection::E, 3};
    EXPECT_EQ(wireFormOf(*MsgTopology::make(Topology{{0, 1}, {{{0, 2}, {edge}}}})),
              "00" + uid("01") + "01000000" + uid("02") + "01000000" + uid("01") + uid("02") + "59021201" + uid("03") +
                  "9101010203");
}

}  // namespace
