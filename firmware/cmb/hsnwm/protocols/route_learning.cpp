#include "cmb/hsnwm/protocols/route_learning.h"

#include <optional>

namespace cmb::hsnwm {
namespace {

struct Announcement {
    static constexpr std::uint8_t kCode = 0x12;
    static constexpr std::size_t kReserved = 2;
    static constexpr std::size_t kMaxEntries = 52;

    // From behind the node's identifier.
    static std::optional<Announcement> decode(const Uid& node, cc::ByteReader& reader) {
        reader.skip(kReserved);
        Announcement announcement{.node = node, .count = reader.u8()};
        if (announcement.count > kMaxEntries) {
            return std::nullopt;
        }
        std::generate_n(announcement.entries.begin(), announcement.count, [&] { return readFidRange(reader); });
        return ifComplete(reader, announcement);
    }

    void encode(cc::ByteWriter& writer) const {
        writeUid(writer.u8(kCode), node).fill(kReserved, 0).u8(count);
        for (const FidRange& entry : ranges()) {
            writeFidRange(writer, entry);
        }
    }

    // Cuts the range into entries, and adds those that lie `within` for as long as there is room.
    void add(FidRange range, FidRange within) {
        for (unsigned first = range.first; first <= range.last && count < kMaxEntries; first += kMaxPackedFids) {
            const FidRange entry = FidRange::of(first, std::min(range.last - first + 1, kMaxPackedFids));
            if (within.contains(entry)) {
                entries[count++] = entry;
            }
        }
    }

    [[nodiscard]] std::span<const FidRange> ranges() const { return std::span(entries).first(count); }

    Uid node;
    std::uint8_t count = 0;
    std::array<FidRange, kMaxEntries> entries{};
};

}  // namespace

RouteLearning::RouteLearning(const ProtocolContext& context, FidRouteControl& routes, HsNetworkDatabase& database)
    : NetworkManagementProtocol(context, "RouteLearning", kFidRouteBroadcast,
                                hostinfra::link::L3ProtocolId_t::RouteLearning),
      mRoutes(routes),
      mDatabase(database) {}

void RouteLearning::onStart() {
    mLogger->makeLine2() << "Route Learning start";
    setHandledFids({kFidRouteBroadcast, kFidVerticalRoutes, kFidHorizontalRoutes, kFidExternalRoutes});
    startTimer();
}

void RouteLearning::onStop() {
    mLogger->makeLine2() << "Route Learning stop";
    stopTimer();
}

void RouteLearning::handleTimeout() {
    const bool joinsAreas = mRole == NodeRole::ExternalMaster || mRole == NodeRole::SubdriveMaster;
    if (joinsAreas && (mRole == NodeRole::SubdriveMaster || mDatabase.isExternalAreaNodeDiscovered())) {
        sendAnnouncement(kFidExternalRoutes);
    }
    if (joinsAreas || mRole == NodeRole::PowerBusFollower) {
        sendAnnouncement(kFidVerticalRoutes);
    }
    if (mRole <= NodeRole::Follower) {
        sendAnnouncement(kFidHorizontalRoutes);
    }
}

void RouteLearning::sendAnnouncement(std::uint16_t fid) {
    constexpr FidRange kExternallyVisibleFids{601, 799};
    if (mRoutes.getInputFidRanges().empty() || isBusy()) {
        return;
    }
    Announcement announcement{.node = mLocalNode};
    for (const FidRange& range : mRoutes.getInputFidRanges()) {
        announcement.add(range, fid == kFidExternalRoutes ? kExternallyVisibleFids : kRoutableFids);
    }
    broadcast(announcement, fid);
}

void RouteLearning::handleMessage(const Header& header, cc::ByteView payload) {
    cc::ByteReader reader(payload);
    const std::uint8_t code = reader.u8();
    const Uid node = readUid(reader);

    if (code == ControlPdu::kCode && !isRoot(mRole)) {
        if (const auto control = ControlPdu::decode(node, reader); control && control->isFor(mLocalNode)) {
            handleControl(*control);
        }
    } else if (code == Announcement::kCode && node != mLocalNode) {
        if (const auto announcement = Announcement::decode(node, reader)) {
            learn(node, announcement->ranges(), header);
        }
    }
}

void RouteLearning::handleControl(const ControlPdu& control) {
    if (control.reset == ControlPdu::kReset) {
        mRoutes.clearOutputRoutes();
    }
    controlTimer(control);
}

void RouteLearning::learn(const Uid& node, std::span<const FidRange> ranges, const Header& header) {
    // A frame of entries that no node receives says one thing, however many it holds: a line for each would let a few
    // frames fill the log store.
    std::optional<FidRange> firstDropped;
    unsigned dropped = 0;
    for (const FidRange& range : ranges) {
        const bool firstOfMany = mTimesHeard[{node, range}]++ == 0;
        if (kRoutableFids.contains(range)) {
            learn(node, range, header, firstOfMany);
        } else if (firstOfMany) {
            firstDropped = firstDropped.value_or(range);
            ++dropped;
        }
    }
    if (firstDropped) {
        mLogger->makeLine5() << "Route Learning dropping FidRange(" << firstDropped->first << "," << firstDropped->last
                             << ") and " << dropped - 1 << " more from " << node << ": not routable";
    }
}

void RouteLearning::learn(const Uid& node, FidRange range, const Header& header, bool firstOfMany) {
    if (firstOfMany) {
        mLogger->makeLine0() << "Route Learning handling FidRange(" << range.first << "," << range.last << ") from "
                             << node;
    }
    for (std::uint16_t fid = range.first; fid <= range.last; ++fid) {
        mRoutes.storeOutputRoute(fid, header.ingressPort, header.subPort);
    }
    if (isAllocator(mRole)) {
        mDatabase.processRoutesAnnounced(node, range);
    }
}

}  // namespace cmb::hsnwm
