#include "tovra/update/flash_recovery.h"

#include <array>

#include "fs/wrappers/cal_fs.h"
#include "libzelt/store/syskeystore.h"
#include "tovra/log.h"
#include "tovra/security.h"
#include "tovra/update/folders.h"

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

bool restoreKeyStore() {
    CalMkdirRecursive("/flash0/keystore", fs::kModePermissions);
    const bool restored = zelt::syskeystore().restore_from_backup();
    if (restored) {
        log("Security files restored succesfully!");
    }
    return restored;
}

void restoreSecurityFiles(bool flash0IsNew) {
    log("Restoring security files from flash1");
    if (flash0IsNew) {
        initialiseSecurity();
        if (!restoreKeyStore()) {
            log("Failed to restore security files!");
            log("Continuing with software update, as this can be unsecured developer device!");
        }
    } else {
        static_cast<void>(restoreLostKeyStore());
    }
}

void removeRelease() {
    for (const char* folder : kFoldersOfARelease) {
        CleanFolderContents(folder);
    }
    RemoveFile("/flash0/startup.mon");
    CleanFolderContents("/flash1/pluginOptions");
    removeImageFiles();
}

}  // namespace

bool restoreLostKeyStore() {
    return access_FS(zelt::default_keystore_name()) != 0 && restoreKeyStore();
}

bool prepareFlash(volume_mount_status_s& status) {
    const bool flash0IsNew = status.formatted == 1 || status.failed == 1;
    if (status.failed == 1 && !recreateFlash0()) {
        return false;
    }
    // Whatever fails from here on, the next attempt must not erase the volume again.
    status.failed = 0;
    restoreSecurityFiles(flash0IsNew);
    status = {};
    removeRelease();
    return true;
}

}  // namespace tovra
