#include "tovra/network/production.h"

#include <gmock/gmock.h>

#include "libzelt/comm/udp_comm.h"
#include "sim/devices/device_configuration.h"
#include "tests/unit/support/console.h"
#include "tests/unit/support/i2c_board.h"
#include "tests/unit/support/looped_network.h"
#include "tovra/bitstream_loader.h"

namespace tovra {
namespace {

using Fault = sim::DeviceConfiguration::Fault;
using testing::HasSubstr;
using testing::Not;

// Time for the looped interface to take its address.
constexpr std::int32_t kAddressMs = 8000;

// What a flash attempt does to the logic before its release is refused.
bool loadADesign() {
    std::uint32_t word = 0;
    return PcapLoadBitstream(&word, 1);
}

class NetworkAttempt : public testing::Test {
protected:
    NetworkAttempt() { EXPECT_TRUE(network.stack.networkInterface().openLink(test::LoopedNetwork::kMac)); }

    // The console of one attempt. One that waits for a beacon is sent one for a port where nobody listens, so that it
    // ends at the connection.
    std::string attempt() {
        return test::consoleOf([this] {
            std::atomic<bool> ended = false;
            const test::Thread attempting([&] {
                EXPECT_FALSE(loadFromNetwork(network.stack, keyStore, entry));
                ended = true;
            });
            threadSleep(kAddressMs);
            if (!ended) {
                zelt::udp_comm beacon;
                beacon.connect("255.255.255.255", 9951, nullptr);
                beacon.send(cc::asBytes("server!30009"));
            }
        });
    }

    // The EEPROM is where the announcement's names come from.
    test::I2cBoard board;
    test::LoopedNetwork network{board.machine};
    zelt::storage keyStore{"null", false};
    void* entry = this;
};

TEST_F(NetworkAttempt, ClearsTheDesignThatAnEarlierAttemptLoadedBeforeItSetsUpTheNetwork) {
    const sim::DeviceConfiguration logic(board.machine, {});
    test::consoleOf([] { ASSERT_TRUE(loadADesign()); });
    const std::string console = attempt();
    EXPECT_FALSE(logic.isConfigured());
    EXPECT_EQ(entry, nullptr);
    EXPECT_LT(console.find("Clearing the logic that an earlier attempt loaded"), console.find("Setting up networking"));
    EXPECT_THAT(console, HasSubstr("Boot from network address 169.254.77.94:30009"));
}

TEST_F(NetworkAttempt, FailsWithoutTheNetworkWhenTheLogicCannotBeCleared) {
    const sim::DeviceConfiguration logic(board.machine, {}, Fault::InitStuckLow);
    test::consoleOf([] { ASSERT_FALSE(loadADesign()); });
    const std::string console = attempt();
    EXPECT_EQ(entry, nullptr);
    EXPECT_THAT(console, HasSubstr("Clearing the logic that an earlier attempt loaded\r\nLevel Shifter"));
    EXPECT_THAT(console, Not(HasSubstr("Setting up networking")));
}

}  // namespace
}  // namespace tovra
