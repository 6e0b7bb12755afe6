// The request and the response of node discovery, each in an old and a new form (docs/hs-bus.md).
// `decode` reads from behind the node's identifier.
#pragma once

#include "cmb/hsnwm/protocols/pdu_fields.h"

namespace cmb::hsnwm {

enum class DiscoveryCode : std::uint8_t {
    Control = ControlPdu::kCode,
    OldRequest = 0x13,
    OldResponse = 0x14,
    Request = 0x15,
    Response = 0x16,
};

const char* nameOf(DiscoveryCode code);

struct DiscoveryRequest {
    // Gives nothing, too, for a request that wants no FID, or more than its response could tell.
    static std::optional<DiscoveryRequest> decode(DiscoveryCode code, const Uid& node, cc::ByteReader& reader);
    // Always in the new form.
    void encode(cc::ByteWriter& writer) const;

    Uid node;
    std::uint32_t capabilities = 0;
    std::uint8_t privateFidCount = 0;
    // A byte for each `SharedFidTopic`.
    cc::ByteView topics;
};

struct DiscoveryResponse {
    static constexpr std::size_t kMaxTopics = 50;
    static constexpr std::size_t kMaxOldTopics = 49;

    // Shared ranges that are not all there are left out.
    static std::optional<DiscoveryResponse> decode(DiscoveryCode code, const Uid& node, cc::ByteReader& reader);
    void encode(cc::ByteWriter& writer) const;

    [[nodiscard]] std::span<const FidRange> sharedFids() const { return std::span(ranges).first(topicCount); }

    DiscoveryCode code = DiscoveryCode::Response;
    Uid node;
    FidRange privateFids;
    // In the order of the request's topics.
    std::array<FidRange, kMaxTopics> ranges{};
    std::size_t topicCount = 0;
    bool hadUnknownTopic = false;
};

}  // namespace cmb::hsnwm
