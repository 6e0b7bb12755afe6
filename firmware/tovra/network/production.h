// Booting from a server, as on the production line. See docs/network-boot.md.
#pragma once

#include "cc/syslog/syslog.h"
#include "libzelt/store/storage.h"

namespace tovra {

// Returns at once unless MIO 46 is low or the "netboot" switch is set. Otherwise it tries the network and then the
// flash, again and again, until a firmware starts. A link that cannot be opened raises a std::exception.
void handleProduction(cc::syslog::ISyslog& syslog, zelt::storage& keyStore);

}  // namespace tovra
