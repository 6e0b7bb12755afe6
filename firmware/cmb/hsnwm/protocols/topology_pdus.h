// The PDUs of topology detection (docs/hs-bus.md). Their old forms know no sub-ports.
#pragma once

#include "cmb/hsnwm/protocols/pdu_fields.h"

namespace cmb::hsnwm {

enum class TopologyCode : std::uint8_t {
    ControlBroadcast = 1,
    Control = 2,
    OldNeighbourRequest = 3,
    OldNeighbourResponse = 4,
    OldUpdate = 5,
    NeighbourResponse = 6,
    Update = 7,
    NeighbourRequest = 8,
};

const char* nameOf(TopologyCode code);

// Where a link meets a node.
struct LinkEnd {
    std::uint8_t subPort = 0;
    CalHsBusPortId_t port = 0;
    TopologyDirection direction = TopologyDirection::INTERNAL;
};

struct NeighbourRequest {
    static std::optional<NeighbourRequest> decode(cc::ByteReader& reader);
    void encode(cc::ByteWriter& writer) const;

    Uid requester;
    std::uint16_t sequenceNumber = 0;
};

struct NeighbourResponse {
    // The new form only.
    static std::optional<NeighbourResponse> decode(cc::ByteReader& reader);
    void encode(cc::ByteWriter& writer) const;

    TopologyCode code = TopologyCode::NeighbourResponse;
    NeighbourRequest request;
    Uid responder;
    // Where the request arrived.
    LinkEnd end;
};

struct TopologyUpdate {
    struct Entry {
        Uid neighbour;
        LinkEnd reporterEnd;
        LinkEnd neighbourEnd;
    };

    // As many as a frame holds.
    static constexpr std::size_t kMaxEntries = 6;
    // After the function code.
    static constexpr std::size_t kHeadSize = 15;

    // Gives nothing unless the entries fill the PDU exactly.
    static std::optional<TopologyUpdate> decode(TopologyCode code, cc::ByteReader& reader);
    // The new form only.
    void encode(cc::ByteWriter& writer) const;

    [[nodiscard]] std::span<const Entry> links() const { return std::span(entries).first(count); }

    Uid reporter;
    std::uint16_t sequenceNumber = 0;
    std::uint8_t count = 0;
    std::array<Entry, kMaxEntries> entries{};
};

struct TopologyControl {
    static constexpr std::size_t kMaxNodes = 9;
    // After the function code, and without the count.
    static constexpr std::size_t kHeadSize = 4;

    // Gives nothing unless the nodes fill the PDU exactly.
    static std::optional<TopologyControl> decode(TopologyCode code, cc::ByteReader& reader);
    // Never as a broadcast.
    void encode(cc::ByteWriter& writer) const;

    [[nodiscard]] std::span<const Uid> addressed() const { return std::span(nodes).first(count); }
    [[nodiscard]] bool isFor(const Uid& node) const;

    std::uint16_t sequenceNumber = 0;
    bool requestNeighbours = true;
    bool isBroadcast = false;
    std::uint8_t count = 0;
    std::array<Uid, kMaxNodes> nodes{};
};

}  // namespace cmb::hsnwm
