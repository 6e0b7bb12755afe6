#include "tovra/update/flash0_recreation.h"

#include "fs/mount/mount.h"
#include "tovra/log.h"

namespace tovra {

bool recreateFlash0() {
    log("flash0 volume is corrupted. Starting to recreate the volume.");
    log("Starting to erase flash0!");
    try {
        if (reinit_flash_volume("flash0") != 0) {
            throw BlockEraseError("Flash0 block erase failed");
        }
        log("Finished erasing flash0!");
        if (mount_named_volume("flash0") != 0) {
            throw VolumeCreationError("flash0 volume creation failed");
        }
        return true;
    } catch (const std::exception& error) {
        log("Exception - \"%s\" - caught. Returning error", error.what());
        return false;
    }
}

}  // namespace tovra
