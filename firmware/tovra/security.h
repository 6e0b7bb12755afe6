#pragma once

namespace tovra {

// Leads the security library's log to the console, and brings the library up unless that has been done.
// Raises zelt::error as `zelt::init_system` does.
void initialiseSecurity();

}  // namespace tovra
