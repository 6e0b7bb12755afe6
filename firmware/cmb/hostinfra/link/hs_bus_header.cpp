#include "cmb/hostinfra/link/hs_bus_header.h"

namespace cmb::hostinfra::link {
namespace {

// Word A.
constexpr soc::Field kPriority{2, 0};
constexpr soc::Field kHop{14, 8};
constexpr soc::Field kDstFid{25, 16};

// Word B.
constexpr soc::Field kLength{6, 0};
constexpr soc::Field kProtocol{15, 8};
constexpr soc::Field kConnect{18, 18};
constexpr soc::Field kSrcFid{28, 19};

}  // namespace

hsbusHeader_t parseHsBusHeader(cc::ByteReader& reader) {
    const CalHsBusPortId_t port = reader.u8();
    const std::uint8_t subPort = reader.u8();
    reader.skip(2);
    const auto a = reader.le<std::uint32_t>();
    const auto b = reader.le<std::uint32_t>();
    return {
        .dstFid = static_cast<std::uint16_t>(kDstFid.of(a)),
        .srcFid = static_cast<std::uint16_t>(kSrcFid.of(b)),
        .ingressPort = port,
        .subPort = subPort,
        .hop = static_cast<std::uint8_t>(kHop.of(a)),
        .l3Connect = kConnect.of(b) != 0,
        .protocolId = static_cast<L3ProtocolId_t>(kProtocol.of(b)),
        .l3Length = static_cast<std::uint16_t>(kLength.of(b)),
        .priority = static_cast<HsBusHeaderPriorityLevel>(kPriority.of(a)),
    };
}

void writeHsBusHeader(cc::ByteWriter& writer, const hsbusHeader_t& header) {
    writer.le(kPriority(static_cast<std::uint32_t>(header.priority)) | kHop(header.hop) | kDstFid(header.dstFid));
    writer.le(kLength(header.l3Length) | kProtocol(static_cast<std::uint32_t>(header.protocolId)) |
              kConnect(header.l3Connect ? 1 : 0) | kSrcFid(header.srcFid));
}

}  // namespace cmb::hostinfra::link
