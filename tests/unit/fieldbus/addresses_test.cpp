#include <arpa/inet.h>
#include <gtest/gtest.h>

#include "cc/text.h"
#include "fieldbus/common/util/fieldbus_util.h"
#include "fieldbus/common/util/ip_address.h"
#include "fieldbus/tl/tcpip/link_local.h"

namespace fieldbus::common::util {
namespace {

IpAddress address(const char* text) {
    return IpAddress(std::string(text));
}

TEST(IpAddress, ReadsTextAsTheCLibraryDoes) {
    for (const char* text : {"0.0.0.0",
                             "255.255.255.255",
                             "10.0.0.1",
                             "256.1.1.1",
                             "1.2.3",
                             "1.2.3.4.5",
                             " 1.2.3.4",
                             "1.2.3.4 ",
                             "1..2.3",
                             "-1.2.3.4",
                             "1.2.3.001",
                             "",
                             "board",
                             "::",
                             "8000::",
                             "fe80::1",
                             "1:2:3:4:5:6:7::",
                             "::2:3:4:5:6:7:8",
                             "1:2:3::5:6:7:8",
                             "1:2:3:4:5:6:7:aBcD",
                             ":::",
                             "1::2::3",
                             "1:2:3:4:5:6:7",
                             "1:2:3:4::5:6:7:8",
                             "12345::",
                             ":1::",
                             "::g"}) {
        const bool isV6 = std::string_view(text).find(':') != std::string_view::npos;
        cc::Bytes expected(isV6 ? 16 : 4);
        if (inet_pton(isV6 ? AF_INET6 : AF_INET, text, expected.data()) != 1) {
            expected.clear();
        }
        cc::Bytes parsed{1};
        EXPECT_EQ(IpAddress::PToN(text, parsed), !expected.empty()) << text;
        EXPECT_EQ(parsed, expected) << text;
    }
    // Where it differs from the C library.
    EXPECT_TRUE(isValidIpV4string("01.02.03.09"));
    EXPECT_EQ(address("::ffff:1.2.3.4"), IpAddress());
}

TEST(IpAddress, MasksFollowTheAddressFamily) {
    const IpNetAddress network{IpAddress(0xC0A81105), IpNetMask(address("255.255.240.0"))};
    EXPECT_TRUE(network.isValid());
    EXPECT_EQ(network.address & network.getNetMaskAsIpAddress(), address("192.168.16.0"));
    EXPECT_EQ(IpNetMask(65).getAsV6(), address("ffff:ffff:ffff:ffff:8000::"));
    EXPECT_EQ(IpNetMask(129).getAsV6(), IpAddress());

    EXPECT_FALSE((IpNetAddress{address("10.0.0.1"), IpNetMask(33)}.isValid()));
    EXPECT_TRUE((IpNetAddress{address("fe80::1"), IpNetMask(33)}.isValid()));
    EXPECT_FALSE((IpNetAddress{address("::"), IpNetMask(64)}.isValid()));
    EXPECT_EQ(network.address | address("::1"), network.address);
    EXPECT_EQ(network.address & address("::1"), IpAddress());
    EXPECT_EQ(FieldbusUtil::toIpString(0x0100A8C0), "192.168.0.1");
}

TEST(MacAddress, TakesSixHexadecimalFieldsThatAreNotAllZero) {
    const std::pair<const char*, const char*> cases[] = {
        {"00-1A-2B-3C-4D-5E", "001a2b3c4d5e"},
        {"0:0x1a-2b:3cg: 4d:5e", "001a2b3c4d5e"},
        {"00:1a:2b:3c:4d", ""},
        {"00:1a:2b:3c:4d:5e:6f", ""},
        {"00:1a::3c:4d:5e", ""},
        {"00:1a:2b:3c:4d:100", ""},
        {"00:00:00:00:00:00", ""},
    };
    for (const auto& [text, hex] : cases) {
        std::array<std::uint8_t, 6> mac{};
        EXPECT_EQ(FieldbusUtil::sscanMac(text, mac.data()) ? cc::toHex(mac) : "", hex) << text;
    }
}

// RFC 3927 asks for addresses spread evenly over 169.254.1.0 to 169.254.254.255, the same at every start.
TEST(LinkLocalAddress, LaterCandidatesCoverTheUsableRangeEvenly) {
    constexpr cal::eth::eth_addr kMac{0x00, 0x00, 0x1B, 0x00, 0x00, 0x01};
    constexpr int kDraws = 254 * 200;
    std::array<int, 256> perThirdByte{};
    for (std::uint32_t attempt = 1; attempt <= kDraws; ++attempt) {
        const std::uint32_t address = tl::tcpip::linkLocalCandidate(kMac, attempt);
        ASSERT_EQ(address & 0xFFFFU, ipv4(169, 254, 0, 0)) << attempt;
        ++perThirdByte[address >> 16U & 0xFFU];
    }
    EXPECT_EQ(perThirdByte[0] + perThirdByte[255], 0);
    const auto [fewest, most] = std::minmax_element(perThirdByte.begin() + 1, perThirdByte.end() - 1);
    EXPECT_GT(*fewest, 140);
    EXPECT_LT(*most, 260);
    EXPECT_EQ(tl::tcpip::linkLocalCandidate(kMac, 7), tl::tcpip::linkLocalCandidate(kMac, 7));
}

// The first try is the address that the MAC's last two bytes name, unless RFC 3927 keeps it from hosts: then it is
// drawn like the later ones, inside the usable range.
TEST(LinkLocalAddress, FirstCandidateIsTheMacsOwnUnlessTheRfcKeepsIt) {
    const struct {
        std::uint8_t byte4;
        std::uint8_t byte5;
        bool own;
    } cases[] = {
        {1, 0, true},  {0x1B, 0x2C, true}, {254, 255, true}, {0, 0, false},
        {0, 7, false}, {0, 255, false},    {255, 0, false},  {255, 255, false},
    };
    for (const auto& [byte4, byte5, own] : cases) {
        const cal::eth::eth_addr mac{0x00, 0x00, 0x1B, 0x00, byte4, byte5};
        const std::uint32_t first = tl::tcpip::linkLocalCandidate(mac, 0);
        const std::uint8_t third = first >> 16U & 0xFFU;
        EXPECT_EQ(first & 0xFFFFU, ipv4(169, 254, 0, 0)) << +byte4 << "." << +byte5;
        EXPECT_TRUE(third >= 1 && third <= 254) << +byte4 << "." << +byte5;
        EXPECT_EQ(first == ipv4(169, 254, byte4, byte5), own) << +byte4 << "." << +byte5;
    }
}

}  // namespace
}  // namespace fieldbus::common::util
