// What the board tells the network about itself.
#pragma once

#include "fieldbus/tl/tcpip/facade/tcpip_stack.h"
#include "tovra/fallback_reason.h"
#include "tovra/version_metadata.h"

namespace tovra {

// Two entries of the map make the name; the others that are meant for mDNS become TXT items, followed by the reason.
[[nodiscard]] fieldbus::tl::tcpip::facade::Announcement makeAnnouncement(const OrderNumberMap& orderNumbers,
                                                                         FallbackReason reason);

}  // namespace tovra
