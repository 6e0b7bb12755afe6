#include "fieldbus/tl/tcpip/network_interface/boot_frame.h"

#include <string_view>

#include "cc/bytes.h"

namespace fieldbus::tl::tcpip::NetworkInterface {
namespace {

constexpr std::string_view kPayload = "BOOT!";
constexpr std::uint16_t kEtherTypeIpv4 = 0x0800;
constexpr std::uint8_t kVersionAndHeaderLength = 0x45;
constexpr std::uint8_t kTypeOfService = 0;
constexpr std::uint16_t kUdpLength = 8 + kPayload.size();
constexpr std::uint16_t kIpLength = 20 + kUdpLength;
constexpr std::uint16_t kIdentification = 0xD7A8;
constexpr std::uint16_t kNotFragmented = 0;
constexpr std::uint8_t kTimeToLive = 64;
constexpr std::uint8_t kProtocolUdp = 17;
constexpr std::uint16_t kNoChecksum = 0;

static_assert(cal::eth::kHeaderSize + kIpLength == sizeof(BootFrame));

}  // namespace

BootFrame makeBootFrame(const cal::eth::eth_addr& sourceMac, std::uint32_t sourceAddress) {
    BootFrame frame{};
    cc::ByteWriter out(frame);
    out.bytes(multicastMacOf(kBootUpGroup.address)).bytes(sourceMac).be(kEtherTypeIpv4);
    out.u8(kVersionAndHeaderLength).u8(kTypeOfService).be(kIpLength).be(kIdentification).be(kNotFragmented);
    out.u8(kTimeToLive).u8(kProtocolUdp).be(kNoChecksum).le(sourceAddress).le(kBootUpGroup.address);
    out.be(kBootUpGroup.port).be(kBootUpGroup.port).be(kUdpLength).be(kNoChecksum).bytes(cc::asBytes(kPayload));
    return frame;
}

}  // namespace fieldbus::tl::tcpip::NetworkInterface
