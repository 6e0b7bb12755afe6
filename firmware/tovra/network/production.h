// Booting from a server, as on the production line. See docs/network-boot.md.
#pragma once

#include "cc/syslog/syslog.h"
#include "fieldbus/tl/tcpip/facade/tcpip_stack.h"
#include "libzelt/store/storage.h"

namespace tovra {

// Returns at once unless MIO 46 is low or the "netboot" switch is set. Otherwise it tries the network and then the
// flash, again and again, until a firmware starts. A link that cannot be opened raises a std::exception.
void handleProduction(cc::syslog::ISyslog& syslog, zelt::storage& keyStore);

// One network attempt: true when the first server that announces itself has sent a release that was verified and
// loaded. `entry` is null unless it named a firmware. A design that an earlier attempt left in the logic is cleared
// first, and false when that fails. The stack's link must be open; the caller stops the stack afterwards. It raises
// std::system_error only when the networking thread's semaphore cannot be made.
[[nodiscard]] bool loadFromNetwork(fieldbus::tl::tcpip::facade::TcpIpStack& stack, zelt::storage& keyStore,
                                   void*& entry);

}  // namespace tovra
