// The header of an HS-bus frame (docs/hs-bus.md).
#pragma once

#include <cstdint>

#include "cal/hsbus/block.h"
#include "cal/hsbus/dma.h"
#include "cc/bytes.h"

namespace cmb::hostinfra::link {

constexpr std::size_t kHeaderSize = 8;
// With the status word that precedes a received frame.
constexpr std::size_t kReceiveHeaderSize = 4 + kHeaderSize;
constexpr std::size_t kMaxPayloadSize = cal::hsbus::kMaxFrameSize - kHeaderSize;
constexpr std::size_t kMaxReceivedSize = kReceiveHeaderSize + kMaxPayloadSize;

// Every switch takes one from the hop count, the sender's own too.
constexpr std::uint8_t kHopAnywhere = 0x7F;
constexpr std::uint8_t kHopNeighbours = 2;

enum class L3ProtocolId_t : std::uint8_t {
    NodeDiscovery = 1,
    RouteLearning = 2,
    TopologyDetection = 3,
    PathDelayCompensation = 4,
    // A pair: a stream of either receives its own id and sends the other.
    Kermit9 = 9,
    Kermit10 = 10,
};

// Asks a listening receiver to bind to the sender.
enum class L3Connect_t : bool { Off, On };

enum class HsBusHeaderPriorityLevel : std::uint8_t { Default = 0, PathDelayRequest = 4 };

struct hsbusHeader_t {
    std::uint16_t dstFid = 0;
    std::uint16_t srcFid = 0;
    CalHsBusPortId_t ingressPort = cal::hsbus::kNoPort;
    std::uint8_t subPort = 0;
    std::uint8_t hop = kHopAnywhere;
    bool l3Connect = false;
    L3ProtocolId_t protocolId{};
    std::uint16_t l3Length = 0;
    HsBusHeaderPriorityLevel priority = HsBusHeaderPriorityLevel::Default;
};

// Reads `kReceiveHeaderSize` bytes.
hsbusHeader_t parseHsBusHeader(cc::ByteReader& reader);
// Writes `kHeaderSize` bytes: the ingress is no part of a frame.
void writeHsBusHeader(cc::ByteWriter& writer, const hsbusHeader_t& header);

}  // namespace cmb::hostinfra::link
