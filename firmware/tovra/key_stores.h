// The key store that the boot loader verifies a release with.
#pragma once

#include "libzelt/store/storage.h"

namespace tovra {

// The system key store while it holds anything, and otherwise one with the built-in root alone.
// Ask before each load, since fallback mode may have restored the system's meanwhile.
class KeyStores {
public:
    zelt::storage& inUse();

private:
    zelt::storage mBuiltIn{"null", false};
};

}  // namespace tovra
