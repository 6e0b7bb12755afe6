#include <gmock/gmock.h>

#include "tests/unit/support/looped_network.h"
#include "tovra/network/announcement.h"
#include "tovra/network/beacon_listener.h"

namespace tovra {
namespace {

using namespace std::chrono_literals;
using testing::ElementsAre;

TEST(Announcement, TakesItsNameAndItemsFromTheEntriesMeantForIt) {
    const auto named = makeAnnouncement({{710101005, {"", "-07", {1, 2}}},
                                         {710101004, {"", "Ctrl", {2}}},
                                         {9, {"", "nine", {2}}},
                                         {8, {"", "about only", {1}}},
                                         {7, {"", "", {2}}}},
                                        FallbackReason::NoImage);
    EXPECT_EQ(named.instanceName, "Ctrl-07");
    EXPECT_EQ(named.hostName, "Ctrl-07");
    EXPECT_THAT(named.txtItems, ElementsAre("9=nine", "fr=3"));

    const auto nameless = makeAnnouncement({}, FallbackReason::None);
    EXPECT_EQ(nameless.instanceName, "Invalid EEPROM");
    EXPECT_EQ(nameless.hostName, "ControlCardTovra");
}

TEST(Beacon, NamesAPortAfterItsFirstExclamationMark) {
    const std::pair<const char*, int> cases[] = {{"hello", 30002}, {"hello!40000", 40000},      {"a! +7x!9", 7},
                                                 {"a!", 0},        {"!65535", 65535},           {"!65537", 0},
                                                 {"!-1", 0},       {"!99999999999999999999", 0}};
    for (const auto& [text, port] : cases) {
        EXPECT_EQ(BootServerBeaconListener::announcedPort(text), port) << text;
    }
}

class BeaconListener : public testing::Test {
protected:
    BeaconListener() { network.start(); }

    sim::NativeMachine machine;
    test::LoopedNetwork network{machine};
};

TEST_F(BeaconListener, KeepsTheFirstBeacon) {
    const BootServerBeaconListener listener;
    threadSleep(100);
    EXPECT_FALSE(listener.received());

    zelt::udp_comm server;
    server.connect("255.255.255.255", 9951, nullptr);
    server.send(cc::asBytes("first!30005"));
    server.send(cc::asBytes("second!1"));
    threadSleep(100);
    ASSERT_TRUE(listener.received());
    EXPECT_EQ(listener.serverAddress(), test::LoopedNetwork::kHost);
    EXPECT_EQ(listener.port(), 30005);
}

TEST_F(BeaconListener, ReportsAPortThatIsTakenAndEndsAtOnceWhileWaiting) {
    std::optional<BootServerBeaconListener> first(std::in_place);
    threadSleep(100);  // or either might bind first
    const BootServerBeaconListener second;
    threadSleep(100);
    EXPECT_FALSE(first->failed());
    EXPECT_TRUE(second.failed());

    const auto before = machine.now();
    first.reset();
    EXPECT_LT(machine.now() - before, 100ms);
}

}  // namespace
}  // namespace tovra
