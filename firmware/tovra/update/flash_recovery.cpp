#include "tovra/update/flash_recovery.h"

#include <array>

#include "fs/wrappers/cal_fs.h"
#include "tovra/log.h"
#include "tovra/security.h"
#include "tovra/update/folders.h"
#include "tovra/update/key_store_repair.h"

namespace tovra {
namespace {

constexpr std::array kFoldersOfARelease{
    "/flash0/dataModels/dynamic",
    "/flash0/dataModels/firmware",
    "/flash0/dataModels/release",
    "/flash0/appl",
    "/flash0/dataModels/application",
    "/flash0/dataModels/custom",
    "/flash1/appl",
    "/flash1/dataModels/application",
    "/flash1/dataModels/custom",
    "/flash0/META",
    "/flash0/nodes",
    "/flash0/dataModels/nodes",
    "/flash0/dataModels/fakeNodes",
};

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

void restoreSecurityFiles(bool flash0IsNew) {
    log("Restoring security files from flash1");
    if (flash0IsNew) {
        initialiseSecurity();
        if (!restoreKeyStore()) {
            log("Failed to restore security files!");
            log("Continuing with software update, as this can be unsecured developer device!");
        }
        return;
    }
    mendKeyStores();
}

// The image files hold the bulk of a release; they go first, so that a full flash0 has room for the folders that are
// made again.
void removeRelease() {
    removeImageFiles();
    for (const char* folder : kFoldersOfARelease) {
        CleanFolderContents(folder);
    }
    RemoveFile("/flash0/startup.mon");
    CleanFolderContents("/flash1/pluginOptions");
}

}  // namespace

bool prepareFlash(volume_mount_status_s& status) {
    const bool flash0IsNew = status.formatted == 1 || status.failed == 1;
    if (status.failed == 1 && !recreateFlash0()) {
        return false;
    }
    // Whatever fails from here on, the next attempt must not erase the volume again.
    status.failed = 0;
    // The old release goes first, so that a full flash0 has room for the key store again.
    removeRelease();
    restoreSecurityFiles(flash0IsNew);
    status = {};
    return true;
}

}  // namespace tovra
