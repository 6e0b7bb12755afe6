#include "tovra/update/flash_recovery.h"

#include <array>

#include "fs/wrappers/cal_fs.h"
#include "libzelt/core/file.h"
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

// Best effort: a flash0 that is full, or that holds a file where the folder belongs, must still let the road go on to
// the host that can put it right.
bool restoreKeyStore() {
    try {
        CalMkdirRecursive("/flash0/keystore", fs::kModePermissions);
        const bool restored = zelt::syskeystore().restore_from_backup();
        if (restored) {
            log("Security files restored succesfully!");
        }
        return restored;
    } catch (const std::exception& error) {
        log("%s", error.what());
        return false;
    }
}

// The library restores only the file that the system store has open. A file that it gave up at the start is restored
// by the same rules, and serves from the next start on.
bool restoreDamagedStore(const char* path) {
    zelt::storage& system = zelt::syskeystore();
    return system.name() == path ? system.restore_from_backup() : zelt::restore_store_file(path);
}

// A store that cannot be opened lowers the hardware mode to the software one, or leaves the enforced mode with the
// built-in root alone, at every start until it is repaired. Either mode's file is looked at, since the mode may have
// been lowered already.
void repairDamagedStores() {
    for (const char* path : {zelt::storage::hardware_path, zelt::storage::software_path}) {
        if (!zelt::exists(path) || zelt::holds_sound_store(path)) {
            continue;
        }
        log("Key store %s cannot be opened", path);
        try {
            if (restoreDamagedStore(path)) {
                log("Security files restored succesfully!");
                continue;
            }
        } catch (const std::exception& error) {
            log("%s", error.what());
        }
        log("Failed to restore security files!");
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

void mendKeyStores() {
    if (access_FS(zelt::default_keystore_name()) != 0) {
        restoreKeyStore();
    }
    repairDamagedStores();
}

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
