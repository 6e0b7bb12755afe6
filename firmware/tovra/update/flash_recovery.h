// Making the flash ready for new firmware.
#pragma once

#include <stdexcept>

#include "fs/mount/mount.h"

namespace tovra {

class BlockEraseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class VolumeCreationError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Recreates flash0 if mounting it failed, restores a key store that it has lost or that cannot be opened, clears
// `status`, and removes the installed release with its boot counter. False when flash0 cannot be recreated; a later
// failure raises.
[[nodiscard]] bool prepareFlash(volume_mount_status_s& status);

// Restores the key store from its backup on flash1 when flash0 has none. A restart between the format of flash0 and
// that restore leaves a volume that mounts, and a mount status that has forgotten the format. True if it restored it.
[[nodiscard]] bool restoreLostKeyStore();

}  // namespace tovra
