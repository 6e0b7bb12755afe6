#include "fieldbus/tl/tcpip/network_interface/membership_report.h"

#include "cc/bytes.h"
#include "fieldbus/tl/tcpip/network_interface/boot_frame.h"

namespace fieldbus::tl::tcpip::NetworkInterface {
namespace {

constexpr std::uint8_t kVersionAndHeaderLength = 0x46;  // 24 bytes: the router alert option follows the header.
constexpr std::uint32_t kRouterAlert = 0x94040000;
constexpr std::uint8_t kTimeToLive = 1;
constexpr std::uint8_t kProtocolIgmp = 2;
constexpr std::uint8_t kVersion2Report = 0x16;
constexpr std::size_t kIpHeaderSize = 24;
constexpr std::size_t kIgmpSize = 8;

// The one's complement of the one's complement sum of the 16-bit words.
std::uint16_t internetChecksum(cc::ByteView words) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i + 1 < words.size(); i += 2) {
        sum += cc::loadBe<std::uint16_t>(words.subspan(i, 2));
    }
    while (sum > UINT16_MAX) {
        sum = (sum & UINT16_MAX) + (sum >> 16U);
    }
    return static_cast<std::uint16_t>(~sum);
}

struct MembershipReport {
    cal::eth::eth_addr sourceMac{};
    std::uint32_t source = 0;
    std::uint32_t group = 0;

    void encode(cc::ByteWriter& out) const {
        std::array<std::uint8_t, kIgmpSize> igmp{};
        cc::ByteWriter(igmp).u8(kVersion2Report).u8(0).be(std::uint16_t{0}).le(group);
        cc::storeBe(cc::ByteSpan(igmp).subspan(2, 2), internetChecksum(igmp));

        std::array<std::uint8_t, kIpHeaderSize> ip{};
        cc::ByteWriter(ip)
            .u8(kVersionAndHeaderLength)
            .u8(0)
            .be(static_cast<std::uint16_t>(kIpHeaderSize + kIgmpSize))
            .be(std::uint16_t{0})
            .be(std::uint16_t{0})
            .u8(kTimeToLive)
            .u8(kProtocolIgmp)
            .be(std::uint16_t{0})
            .le(source)
            .le(group)
            .be(kRouterAlert);
        cc::storeBe(cc::ByteSpan(ip).subspan(10, 2), internetChecksum(ip));

        out.bytes(multicastMacOf(group)).bytes(sourceMac).be(kEtherTypeIpv4).bytes(ip).bytes(igmp);
    }
};

}  // namespace

MembershipReportFrame makeMembershipReport(const cal::eth::eth_addr& sourceMac, std::uint32_t sourceAddress,
                                           std::uint32_t group) {
    MembershipReportFrame frame{};
    cc::ByteWriter out(frame);
    MembershipReport{sourceMac, sourceAddress, group}.encode(out);
    return frame;
}

}  // namespace fieldbus::tl::tcpip::NetworkInterface
