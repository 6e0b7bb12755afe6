#include "cmb/hsnwm/protocols/discovery_pdus.h"

namespace cmb::hsnwm {
namespace {

constexpr std::size_t kReserved = 2;
constexpr std::size_t kOldResponseReserved = 6;

// The last byte before a new response's shared ranges.
constexpr soc::Field kTopicCount{5, 0};
constexpr std::uint32_t kUnknownTopic = soc::bit(6);
constexpr std::uint32_t kAllTopicsServed = soc::bit(7);

constexpr soc::Field kWrittenFirstFid{9, 0};

std::uint32_t capabilitiesOfOldFlags(std::uint16_t flags) {
    return ((flags & soc::bit(15)) != 0 ? kCapabilityPdc : 0) |
           ((flags & soc::bit(14)) != 0 ? kCapabilityMhc | kCapabilityAgr : 0);
}

}  // namespace

const char* nameOf(DiscoveryCode code) {
    switch (code) {
        case DiscoveryCode::Control: return "DISCOVERY_CONTROL";
        case DiscoveryCode::OldRequest:
        case DiscoveryCode::Request: return "DISCOVERY_REQUEST";
        case DiscoveryCode::OldResponse:
        case DiscoveryCode::Response: return "DISCOVERY_RESPONSE";
    }
    return "UNKNOWN";
}

std::optional<DiscoveryRequest> DiscoveryRequest::decode(DiscoveryCode code, const Uid& node, cc::ByteReader& reader) {
    const bool isOld = code == DiscoveryCode::OldRequest;
    reader.skip(kReserved);
    const std::uint32_t capabilities =
        isOld ? capabilitiesOfOldFlags(reader.le<std::uint16_t>()) : reader.le<std::uint32_t>();
    const std::uint8_t count = reader.u8();
    reader.skip(isOld ? 0 : 1);
    const cc::ByteView topics = reader.take(reader.u8());

    const bool answerFits = isOld ? topics.size() <= DiscoveryResponse::kMaxOldTopics && count <= kMaxPackedFids
                                  : topics.size() <= DiscoveryResponse::kMaxTopics;
    if (count == 0 || !answerFits) {
        return std::nullopt;
    }
    return ifComplete(reader, DiscoveryRequest{node, capabilities, count, topics});
}

void DiscoveryRequest::encode(cc::ByteWriter& writer) const {
    writeUid(writer.u8(static_cast<std::uint8_t>(DiscoveryCode::Request)), node).fill(kReserved, 0);
    writer.le(capabilities).u8(privateFidCount).u8(sharedFidCount(capabilities));
    writer.u8(static_cast<std::uint8_t>(topics.size())).bytes(topics);
}

std::optional<DiscoveryResponse> DiscoveryResponse::decode(DiscoveryCode code, const Uid& node,
                                                           cc::ByteReader& reader) {
    DiscoveryResponse response{.code = code, .node = node, .privateFids = {}};
    std::size_t count = 0;
    bool allServed = true;
    if (code == DiscoveryCode::OldResponse) {
        reader.skip(kOldResponseReserved);
        response.privateFids = readFidRange(reader);
        count = reader.u8();
    } else {
        reader.skip(kReserved);
        const unsigned further = reader.u8();
        response.privateFids = FidRange::of(kPackedFirst.of(reader.le<std::uint16_t>()), further + 1);
        const std::uint8_t flags = reader.u8();
        count = kTopicCount.of(flags);
        allServed = (flags & kAllTopicsServed) != 0;
    }

    if (count <= kMaxTopics && count * kPackedRangeSize <= reader.remaining()) {
        response.topicCount = count;
        std::generate_n(response.ranges.begin(), allServed ? count : 0, [&] { return readFidRange(reader); });
    }
    return ifComplete(reader, response);
}

void DiscoveryResponse::encode(cc::ByteWriter& writer) const {
    const auto shared = sharedFids();
    writeUid(writer.u8(static_cast<std::uint8_t>(code)), node);
    if (code == DiscoveryCode::OldResponse) {
        writeFidRange(writer.fill(kOldResponseReserved, 0), privateFids).u8(static_cast<std::uint8_t>(topicCount));
    } else {
        const bool allServed = std::find(shared.begin(), shared.end(), FidRange{}) == shared.end();
        writer.fill(kReserved, 0).u8(static_cast<std::uint8_t>(privateFids.size() - 1));
        writer.le(static_cast<std::uint16_t>(kWrittenFirstFid(privateFids.first)));
        writer.u8(static_cast<std::uint8_t>(topicCount | (hadUnknownTopic ? kUnknownTopic : 0) |
                                            (allServed ? kAllTopicsServed : 0)));
    }
    for (const FidRange& range : shared) {
        writeFidRange(writer, range);
    }
}

}  // namespace cmb::hsnwm
