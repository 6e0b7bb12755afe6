#include "cmb/mim/route/announcement.h"

#include <algorithm>

#include "cmb/mim/route/frame.h"
#include "cmb/mim/route/route_manager.h"

namespace cmb::mim {
namespace {

constexpr std::size_t kRangeSize = 8;
constexpr std::size_t kSingleSize = 4;

std::size_t sizeOf(const Subscriptions& list) {
    return list.ranges.size() * kRangeSize + list.singles.size() * kSingleSize;
}

std::size_t countOf(const Subscriptions& list) {
    return list.ranges.size() + list.singles.size();
}

// The ranges first: one of them stands for many ids.
std::size_t truncate(Subscriptions& list, std::size_t room) {
    const std::size_t before = countOf(list);
    list.ranges.resize(std::min(list.ranges.size(), room / kRangeSize));
    room -= list.ranges.size() * kRangeSize;
    list.singles.resize(std::min(list.singles.size(), room / kSingleSize));
    return before - countOf(list);
}

void append(Subscriptions& to, const Subscriptions& from) {
    to.ranges.insert(to.ranges.end(), from.ranges.begin(), from.ranges.end());
    to.singles.insert(to.singles.end(), from.singles.begin(), from.singles.end());
}

}  // namespace

std::size_t announcementRoom() {
    const auto largest = MsgSetupMim::make(MsgSetupMim::ErrorCode::Ok, MimChannelRange(),
                                           std::vector<std::uint32_t>(RouteManager::kMaxPoolSize), Subscriptions());
    ByteRing frame = makeByteRing(kMaxFrameSize);
    encodeFrame(frame, 0, largest.get());
    return kMaxFrameSize - frame.size();
}

std::size_t updateRoom() {
    const MsgListOfSubscriptionsUpdate empty;
    ByteRing frame = makeByteRing(kMaxFrameSize);
    encodeFrame(frame, 0, &empty);
    return kMaxFrameSize - frame.size();
}

std::vector<Subscriptions> splitIntoUpdates(const Subscriptions& list, std::size_t room) {
    std::vector<Subscriptions> parts(1);
    std::size_t used = 0;
    const auto partWithRoomFor = [&](std::size_t size) -> Subscriptions& {
        if (used + size > room) {
            parts.emplace_back();
            used = 0;
        }
        used += size;
        return parts.back();
    };
    for (const MimChannelRange& range : list.ranges) {
        partWithRoomFor(kRangeSize).ranges.push_back(range);
    }
    for (const std::uint32_t id : list.singles) {
        partWithRoomFor(kSingleSize).singles.push_back(id);
    }
    return parts;
}

Announcement boundAnnouncement(Subscriptions own, std::vector<Subscriptions> peers) {
    Announcement announcement;
    std::size_t room = announcementRoom();
    own.normalise();
    announcement.leftOut += truncate(own, room);
    room -= sizeOf(own);
    append(announcement.subscriptions, own);

    // The smallest first: what one leaves of its share goes to those after it.
    for (Subscriptions& peer : peers) {
        peer.normalise();
    }
    std::sort(peers.begin(), peers.end(),
              [](const Subscriptions& a, const Subscriptions& b) { return sizeOf(a) < sizeOf(b); });
    for (std::size_t index = 0; index < peers.size(); ++index) {
        Subscriptions& peer = peers[index];
        announcement.leftOut += truncate(peer, room / (peers.size() - index));
        room -= sizeOf(peer);
        append(announcement.subscriptions, peer);
    }
    announcement.subscriptions.normalise();
    return announcement;
}

}  // namespace cmb::mim
