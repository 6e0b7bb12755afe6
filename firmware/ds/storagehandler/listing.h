// Answers a host's question which files there are, a page at a time.
#pragma once

#include "ds/storagehandler/messages.h"
#include "ds/storagehandler/stores.h"

namespace ds::storagehandler {

// The service of one particular name lists the plug-in options for local control too.
[[nodiscard]] Response list(const Stores& stores, const std::string& serviceName, const Request& request);

}  // namespace ds::storagehandler
