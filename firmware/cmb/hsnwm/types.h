// The records that all parts of HS-bus network management share (docs/hs-bus.md).
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "cal/hsbus/block.h"
#include "cc/syslog/logger.h"
#include "cmb/serialize/uid.h"

namespace cmb::hsnwm {

using LoggerPtr = std::shared_ptr<cc::syslog::ILogger>;

// The configuration can choose only `Master`, `Follower` and `PowerBusFollower`.
enum class NodeRole : std::uint16_t {
    Master = 0,
    // A master that also serves the external area.
    ExternalMaster = 1,
    // Gets its FIDs from the external master, and is master of its own horizontal and vertical areas.
    SubdriveMaster = 2,
    // A follower that is master of its own vertical area.
    VerticalMaster = 3,
    Follower = 4,
    PowerBusFollower = 5,
};

// A root gives itself its FIDs and is the source of the network time.
constexpr bool isRoot(NodeRole role) {
    return role <= NodeRole::ExternalMaster;
}

// Whether the role hands out FIDs and keeps a topology.
constexpr bool isAllocator(NodeRole role) {
    return role <= NodeRole::VerticalMaster;
}

// The FIDs of the management protocols.
constexpr std::uint16_t kFidDiscoveryBroadcast = 3;
constexpr std::uint16_t kFidRouteBroadcast = 4;
constexpr std::uint16_t kFidPathDelay = 5;
constexpr std::uint16_t kFidTopology = 6;
constexpr std::uint16_t kFidVerticalDiscovery = 7;
constexpr std::uint16_t kFidHorizontalDiscovery = 8;
constexpr std::uint16_t kFidExternalDiscovery = 9;
constexpr std::uint16_t kFidVerticalRoutes = 10;
constexpr std::uint16_t kFidHorizontalRoutes = 11;
constexpr std::uint16_t kFidExternalRoutes = 12;

// Both ends are inclusive, and {0, 0} means none.
struct FidRange {
    static auto fields(auto& self) { return std::tie(self.first, self.last); }

    static constexpr FidRange of(unsigned firstFid, unsigned count) {
        return {static_cast<std::uint16_t>(firstFid), static_cast<std::uint16_t>(firstFid + count - 1)};
    }

    [[nodiscard]] constexpr bool isNone() const { return first == 0 && last == 0; }
    [[nodiscard]] constexpr unsigned size() const { return first <= last ? last - first + 1U : 0; }
    [[nodiscard]] constexpr bool contains(unsigned fid) const { return first <= fid && fid <= last; }
    [[nodiscard]] constexpr bool contains(const FidRange& other) const {
        return contains(other.first) && contains(other.last);
    }

    auto operator<=>(const FidRange&) const = default;  // NOLINT(modernize-use-nullptr): a false alarm

    std::uint16_t first = 0;
    std::uint16_t last = 0;
};

inline cc::TextStream& operator<<(cc::TextStream& stream, const FidRange& range) {
    return stream << "FidRange{" << range.first << " - " << range.last << "}";
}

// These have a fixed set-up in every switch; the others are routed.
constexpr FidRange kStaticFids{1, 30};
constexpr FidRange kRoutableFids{31, 1023};

// Where a node's private FIDs come from.
enum class FidRangeArea : std::uint8_t { External = 0, Horizontal = 1, Vertical = 2 };

// By `FidRangeArea`.
constexpr std::array<FidRange, 3> kAreaFids{{{601, 798}, {401, 600}, {201, 400}}};

constexpr const FidRange& fidsOf(FidRangeArea area) {
    return kAreaFids.at(static_cast<std::size_t>(area));
}

// A FID outside all areas counts to the nearest.
constexpr FidRangeArea areaOf(std::uint16_t fid) {
    if (fid <= fidsOf(FidRangeArea::Vertical).last) {
        return FidRangeArea::Vertical;
    }
    return fid <= fidsOf(FidRangeArea::Horizontal).last ? FidRangeArea::Horizontal : FidRangeArea::External;
}

// A kind of process data, for which several nodes use the same FIDs.
enum class SharedFidTopic : std::uint8_t {
    None = 0,
    PD_PWM_REFERENCE,
    PD_INTERNAL_SENSING,
    PD_POWER_BALANCE,
    PD_EXTERNAL_SENSING,
    PD_EXTERNAL_PCC2PCC,
    PD_INTERNAL_SENSING_AVG,
    PD_EVENT_HANDLER,
    PD_OPT_REFERENCE,
};

constexpr bool isKnown(SharedFidTopic topic) {
    return topic != SharedFidTopic::None && topic <= SharedFidTopic::PD_OPT_REFERENCE;
}

constexpr unsigned indexOf(SharedFidTopic topic) {
    return static_cast<unsigned>(topic);
}

using TopicList = std::vector<SharedFidTopic>;
// By topic.
using SharedFidTable = std::array<FidRange, indexOf(SharedFidTopic::PD_OPT_REFERENCE) + 1>;

// The bits of a node's capability word.
constexpr std::uint32_t kCapabilityPdc = soc::bit(0);
constexpr std::uint32_t kCapabilityMhc = soc::bit(1);
constexpr std::uint32_t kCapabilityAgr = soc::bit(2);

// How many FIDs of each topic a node wants: an aggregator takes them all.
constexpr std::uint8_t sharedFidCount(std::uint32_t capabilities) {
    return (capabilities & kCapabilityAgr) != 0 ? 16 : 1;
}

// `INTERNAL` also stands for an unknown port.
enum class TopologyDirection : std::uint8_t { N, NE, E, SE, S, SW, W, NW, INTERNAL };

// The bits of `disc`: which ends of a link are discovered nodes.
constexpr std::uint8_t kSrcDiscovered = 1;
constexpr std::uint8_t kDstDiscovered = 2;

// A link as its source end reported it.
struct NeighbourLink {
    // The same link as the other end would report it.
    [[nodiscard]] NeighbourLink reversed() const;
    [[nodiscard]] bool hasSameEnds(const NeighbourLink& other) const {
        return srcUid == other.srcUid && dstUid == other.dstUid;
    }
    [[nodiscard]] std::string str() const;

    Uid srcUid;
    Uid dstUid;
    CalHsBusPortId_t srcPort = 0;
    CalHsBusPortId_t dstPort = 0;
    std::uint8_t srcSubPort = 0;
    std::uint8_t dstSubPort = 0;
    TopologyDirection srcDir = TopologyDirection::INTERNAL;
    TopologyDirection dstDir = TopologyDirection::INTERNAL;
    std::uint8_t disc = 0;
};

inline cc::TextStream& operator<<(cc::TextStream& stream, const NeighbourLink& link) {
    return stream << link.str();
}

// What is known of one node.
struct HsNetworkNode {
    static auto fields(auto& self) {
        return std::tie(self.privateFids, self.sharedFids, self.capabilities, self.topics, self.discovered);
    }

    [[nodiscard]] bool hasPdc() const { return (capabilities & kCapabilityPdc) != 0; }
    [[nodiscard]] bool hasMhc() const { return (capabilities & kCapabilityMhc) != 0; }
    [[nodiscard]] bool hasAgr() const { return (capabilities & kCapabilityAgr) != 0; }
    [[nodiscard]] std::string str() const;

    FidRange privateFids;
    SharedFidTable sharedFids{};
    std::uint32_t capabilities = 0;
    TopicList topics;
    bool discovered = false;
};

}  // namespace cmb::hsnwm
