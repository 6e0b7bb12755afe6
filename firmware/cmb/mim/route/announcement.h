// The subscription list that a route announces to its peer. It has to fit in one frame, whatever the other peers have
// subscribed to, or the handshake of every later route would fail: the node's own subscriptions come first, and the
// room that is left is shared out among the other peers, so that none of them can crowd out the rest.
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

}  // namespace cmb::mim
