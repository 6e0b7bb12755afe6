// The subscription lists that a route sends to its peer. Each has to fit in one frame, whatever the other peers have
// subscribed to, or it would be dropped whole: the handshake of every later route would fail, or a relay would be lost.
// Of an announcement the node's own subscriptions come first, and the room that is left is shared out among the other
// peers, so that none of them can crowd out the rest. A relayed list is split instead, since updates add up.
#pragma once

#include <cstddef>
#include <vector>

#include "cmb/mim/route/route_messages.h"

namespace cmb::mim {

struct Announcement {
    Subscriptions subscriptions;
    // Ids and ranges that did not fit.
    std::size_t leftOut = 0;
};

// What a list may take of a frame: the rest carries a MsgSetupMim with the largest pool.
std::size_t announcementRoom();

// `own` is this node's part, `peers` that of each other peer. The result is normalised.
Announcement boundAnnouncement(Subscriptions own, std::vector<Subscriptions> peers);

// What a list may take of a frame that carries a MsgListOfSubscriptionsUpdate.
std::size_t updateRoom();

// The list in parts of at most `room` bytes of ranges and ids, in its own order; together the updates that carry them
// say what one update with the whole list says. An empty list gives one empty part.
std::vector<Subscriptions> splitIntoUpdates(const Subscriptions& list, std::size_t room = updateRoom());

}  // namespace cmb::mim
