// The parameters that both sides exchange at the start of every transfer.
#pragma once

#include "cmb/kermit/data_coding.h"
#include "cmb/kermit/packet.h"

namespace cmb::hostinfra {

// What the owner of an engine chooses. The peer's parameters and attributes may change some of it.
struct KermitSettings {
    enum class Cancel { None, File, Batch };

    CheckType checkType = CheckType::Crc16;
    // The CRC is on every packet, the Send-Init included.
    bool forceCrc = true;
    // The line carries seven bits.
    bool parity = false;
    bool binary = true;
    Cancel cancel = Cancel::None;
};

struct KermitParameters {
    static constexpr std::uint8_t kLongPackets = 2;
    static constexpr std::uint8_t kSlidingWindows = 4;
    static constexpr std::uint8_t kAttributePackets = 8;
    static constexpr std::size_t kLongestPacket = 4096;
    static constexpr std::uint8_t kLargestWindow = 31;

    KermitPrefixes prefixes;
    std::uint8_t sendEnd = kKermitEnd;
    std::size_t sendMaximum = kLongestPacket;
    std::uint8_t capabilities = kLongPackets | kSlidingWindows | kAttributePackets;
    // Only ever one packet is on its way; a large window just raises the retry limit.
    std::uint8_t window = kLargestWindow;
    int retryLimit = 10;
};

cc::Bytes kermitBuildSendInit(const KermitSettings& settings, KermitParameters& parameters);

// Takes over the fields that are there.
void kermitParseSendInit(cc::ByteView data, KermitSettings& settings, KermitParameters& parameters);

// Whether the peer's parameters ask for what `forceCrc` does.
bool asksForCrcThroughout(cc::ByteView data);

}  // namespace cmb::hostinfra
