#include "tovra/key_stores.h"

#include "libzelt/store/syskeystore.h"

namespace tovra {

zelt::storage& KeyStores::inUse() {
    zelt::storage& system = zelt::syskeystore();
    return system.empty() ? mBuiltIn : system;
}

}  // namespace tovra
