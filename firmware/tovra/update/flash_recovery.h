// Making the flash ready for new firmware.
#pragma once

#include "fs/mount/mount.h"

namespace tovra {

// Recreates flash0 if mounting it failed, removes the installed release with its boot counter, restores a key store
// that flash0 has lost or that cannot be opened, and clears `status`. False when flash0 cannot be recreated; a failure
// to remove the release raises. A key store that cannot be restored is logged, and the update goes on.
[[nodiscard]] bool prepareFlash(volume_mount_status_s& status);

}  // namespace tovra
