#include "fieldbus/tl/tcpip/network_interface/boot_frame.h"

#include <string_view>

namespace fieldbus::tl::tcpip::NetworkInterface {
namespace {

constexpr std::string_view kPayload = "BOOT!";
constexpr std::uint8_t kVersionAndHeaderLength = 0x45;
constexpr std::uint16_t kUdpLength = kUdpHeaderSize + kPayload.size();
constexpr std::uint16_t kIpLength = 20 + kUdpLength;
constexpr std::uint16_t kIdentification = 0xD7A8;
constexpr std::uint8_t kTimeToLive = 64;

static_assert(cal::eth::kHeaderSize + kIpLength == sizeof(BootFrame));

}  // namespace

void UdpFrame::encode(cc::ByteWriter& out) const {
    out.bytes(destinationMac).bytes(sourceMac).be(etherType);
    out.u8(versionAndHeaderLength).u8(typeOfService).be(ipLength).be(identification).be(fragment);
    out.u8(timeToLive).u8(protocol).be(ipChecksum).le(source.address).le(destination.address);
    out.be(source.port).be(destination.port).be(udpLength).be(udpChecksum).bytes(payload);
}

std::optional<UdpFrame> UdpFrame::decode(cc::ByteView frame) {
    UdpFrame decoded;
    cc::ByteReader in(frame);
    in.copyTo(decoded.destinationMac);
    in.copyTo(decoded.sourceMac);
    decoded.etherType = in.be<std::uint16_t>();
    decoded.versionAndHeaderLength = in.u8();
    decoded.typeOfService = in.u8();
    decoded.ipLength = in.be<std::uint16_t>();
    decoded.identification = in.be<std::uint16_t>();
    decoded.fragment = in.be<std::uint16_t>();
    decoded.timeToLive = in.u8();
    decoded.protocol = in.u8();
    decoded.ipChecksum = in.be<std::uint16_t>();
    decoded.source.address = in.le<std::uint32_t>();
    decoded.destination.address = in.le<std::uint32_t>();
    decoded.source.port = in.be<std::uint16_t>();
    decoded.destination.port = in.be<std::uint16_t>();
    decoded.udpLength = in.be<std::uint16_t>();
    decoded.udpChecksum = in.be<std::uint16_t>();
    decoded.payload = in.rest();
    if (!in.ok()) {
        return std::nullopt;
    }
    return decoded;
}

BootFrame makeBootFrame(const cal::eth::eth_addr& sourceMac, std::uint32_t sourceAddress) {
    const UdpFrame indication{
        .destinationMac = multicastMacOf(kBootUpGroup.address),
        .sourceMac = sourceMac,
        .versionAndHeaderLength = kVersionAndHeaderLength,
        .ipLength = kIpLength,
        .identification = kIdentification,
        .timeToLive = kTimeToLive,
        .source = {sourceAddress, kBootUpGroup.port},
        .destination = kBootUpGroup,
        .udpLength = kUdpLength,
        .payload = cc::asBytes(kPayload),
    };
    BootFrame frame{};
    cc::ByteWriter out(frame);
    indication.encode(out);
    return frame;
}

}  // namespace fieldbus::tl::tcpip::NetworkInterface
