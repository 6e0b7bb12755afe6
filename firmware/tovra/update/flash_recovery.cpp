#include "tovra/update/flash_recovery.h"

#include "tovra/update/flash0_recreation.h"
#include "tovra/update/key_store_repair.h"
#include "tovra/update/release_removal.h"

namespace tovra {

bool prepareFlash(volume_mount_status_s& status) {
    const bool flash0IsNew = status.formatted == 1 || status.failed == 1;
    if (status.failed == 1 && !recreateFlash0()) {
        return false;
    }
    // Whatever fails from here on, the next attempt must not erase the volume again.
    status.failed = 0;
    // The old release goes first, so that a full flash0 has room for the key store again.
    removeRelease();
    repairKeyStores(flash0IsNew);
    status = {};
    return true;
}

}  // namespace tovra
