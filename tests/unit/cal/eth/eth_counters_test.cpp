// QEMU's MAC does not clear its counters when they are read, as the real one does, so they are tested here.
#include <gmock/gmock.h>

#include <map>
#include <utility>

#include "cal/eth/eth_link.h"
#include "sim/native/native_machine.h"
#include "tests/support/shell.h"

namespace cal {
namespace {

using eth::PortNumber;
using eth::keys::diagnostic;
using testing::StartsWith;

// Words are kept by byte offset. From 0x100 on a read hands out the value and leaves 0; below that
// the word stays. A word that was never set reads as 0, since the map creates it on demand.
struct CountingMac final : sim::Device {
    std::uint32_t read(std::uint32_t offset) override {
        return offset < 0x100 ? words[offset] : std::exchange(words[offset], 0);
    }
    void write(std::uint32_t offset, std::uint32_t value) override { words[offset] = value; }
    void reset() override {}

    // Present until a test assigns a whole new map, as the first one does after its link is built.
    std::map<std::uint32_t, std::uint32_t> words{{0x0FC, 0x00020118}};
};

class EthCounters : public testing::Test {
protected:
    EthCounters() { machine.map(0xE000B000, 0x1000, mac); }

    static std::uint64_t count(EthLink& link, diagnostic key) {
        std::uint64_t value = 0;
        EXPECT_TRUE(link.getDiagnosticCounter(key, &value));
        return value;
    }

    sim::NativeMachine machine;
    CountingMac mac;
    test::Shell shell;
};

TEST_F(EthCounters, SumUpWhatTheMacForgetsAtEachRead) {
    EthLink link("X0", EthLink::Reception::Filtered);
    for (std::uint64_t round = 1; round <= 2; ++round) {
        // Refilling is new traffic, as the reads of the round before left zeros. One round gives
        // 0x1FFFFFFFF octets from a low and a high word, 10 - 2 - 3 = 5 unicast packets and 1 + 4
        // = 5 errors. Unicast and all packets both need the 10 at 0x158, which reads as 0 the
        // second time, so the link has to keep its own sum.
        mac.words = {{0x150, 0xFFFFFFFF}, {0x154, 1}, {0x158, 10}, {0x15C, 2}, {0x160, 3}, {0x184, 1}, {0x1B0, 4}};
        EXPECT_EQ(count(link, diagnostic::RxOctets), round * 0x1FFFFFFFF);
        EXPECT_EQ(count(link, diagnostic::RxUnicastPackets), round * 5);
        EXPECT_EQ(count(link, diagnostic::RxAllPackets), round * 10);
        EXPECT_EQ(count(link, diagnostic::RxErrors), round * 5);
        EXPECT_EQ(count(link, diagnostic::RxInternalErrors), round);
    }
    ASSERT_TRUE(link.setParameter(eth::keys::parameter::ClearStatistics, 0));
    EXPECT_EQ(count(link, diagnostic::RxOctets), 0U);

    std::uint16_t value = 0;
    EXPECT_FALSE(link.phyRead(1, 1, &value)) << "this MAC's management interface is always busy";
    EXPECT_EQ(count(link, diagnostic::PhyReadErrors), 1U);
}

TEST_F(EthCounters, IncludeWhatTheShellAdds) {
    EthLink link("X0", EthLink::Reception::Filtered);
    mac.words[0x14C] = 5;
    EXPECT_EQ(shell.run("ethLink X0", {"inc", "txCarriersenseErrors", "10"}), "inc succeeded");
    EXPECT_EQ(count(link, diagnostic::TxCarrierSenseErrors), 15U);
    EXPECT_EQ(shell.run("ethLink X0", {"resetall"}), "resetall succeeded");
    // resetall takes back the shell's 10 but not the MAC's 5, which by now exist only in the
    // link's sum, because the first count cleared the register.
    EXPECT_EQ(count(link, diagnostic::TxCarrierSenseErrors), 5U);
}

TEST_F(EthCounters, TheCommandKeepsPortsApartAndExplainsWhatItRefuses) {
    const EthLinkCommon counts("X1/X2");
    EXPECT_EQ(shell.run("ethLink X1/X2", {"2", "inc", "rxOctets", "7"}), "inc succeeded");
    EXPECT_EQ(counts.count(diagnostic::RxOctets, PortNumber::External2), 7U);
    EXPECT_EQ(counts.count(diagnostic::RxOctets, PortNumber::External1), 0U);

    // Only the beginnings of the replies are compared. A lone 3 is refused as a port before the
    // missing subcommand is noticed, and %s must come back unchanged instead of being used as a
    // format.
    const std::pair<std::vector<std::string>, const char*> refusals[] = {
        {{}, "Invalid number of arguments.Simulates"},
        {{"3"}, "Invalid port: 3"},
        {{"cpu"}, "Invalid subcommand or number of arguments.Simulates"},
        {{"1", "inc", "rxOctets"}, "Invalid subcommand or number of arguments.Simulates"},
        {{"1", "inc", "rxOctets", "ten"}, "Invalid increment value: ten"},
        {{"1", "reset", "%s"}, "Invalid diagnostic name: %s"},
    };
    for (const auto& [words, reply] : refusals) {
        EXPECT_THAT(shell.run("ethLink X1/X2", words), StartsWith(reply));
    }
}

}  // namespace
}  // namespace cal
